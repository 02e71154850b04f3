<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>UserText</name>
    <message>
        <source>不是 http 或 https 网址</source>
        <translation>not an http or https address</translation>
    </message>
    <message>
        <source>找不到服务器</source>
        <translation>server not found</translation>
    </message>
    <message>
        <source>服务器拒绝连接</source>
        <translation>the server refused the connection</translation>
    </message>
    <message>
        <source>服务器中断了连接</source>
        <translation>the server closed the connection</translation>
    </message>
    <message>
        <source>超时未收到完整的网页</source>
        <translation>no complete page within the timeout</translation>
    </message>
    <message>
        <source>网站证书不可信：证书已过期</source>
        <translation>certificate not trusted: it has expired</translation>
    </message>
    <message>
        <source>网站证书不可信：证书与网址不符</source>
        <translation>certificate not trusted: it is for another address</translation>
    </message>
    <message>
        <source>网站证书不可信：自签名证书</source>
        <translation>certificate not trusted: it is self-signed</translation>
    </message>
    <message>
        <source>网站证书不可信</source>
        <translation>certificate not trusted</translation>
    </message>
    <message>
        <source>服务器返回错误 HTTP %1</source>
        <translation>the server answered with error HTTP %1</translation>
    </message>
    <message>
        <source>重定向次数过多</source>
        <translation>too many redirects</translation>
    </message>
    <message>
        <source>https 网页被重定向到不加密的地址</source>
        <translation>the https page redirected to an unencrypted address</translation>
    </message>
    <message>
        <source>网页太大（超过 %1 MB）</source>
        <translation>the page is too large (over %1 MB)</translation>
    </message>
    <message>
        <source>网页的压缩内容无法解压</source>
        <translation>the page&apos;s compressed content cannot be unpacked</translation>
    </message>
    <message>
        <source>网页中没有可见的文字</source>
        <translation>the page holds no visible text</translation>
    </message>
    <message>
        <source>网页中没有可见的文字，其文字可能由脚本生成</source>
        <translation>the page holds no visible text; its text may be made by scripts</translation>
    </message>
    <message>
        <source>网络错误（代码 %1）</source>
        <translation>network error (code %1)</translation>
    </message>
    <message>
        <source>未安装 chromium 浏览器，请用 apt install chromium 安装</source>
        <translation>the chromium browser is not installed; install it with apt install chromium</translation>
    </message>
    <message>
        <source>chromium 浏览器无法启动或意外退出</source>
        <translation>the chromium browser could not start or quit unexpectedly</translation>
    </message>
    <message>
        <source>网页在浏览器中崩溃</source>
        <translation>the page crashed in the browser</translation>
    </message>
    <message>
        <source>网页在浏览器中无响应</source>
        <translation>the page stopped responding in the browser</translation>
    </message>
    <message>
        <source>网页转向了不是 http 或 https 的地址，已阻止</source>
        <translation>the page went on to an address that is not http or https; stopped</translation>
    </message>
    <message>
        <source>浏览器无法打开网页</source>
        <translation>the browser could not open the page</translation>
    </message>
    <message>
        <source>无法建立文件夹 %1</source>
        <translation>could not make the folder %1</translation>
    </message>
    <message>
        <source>无法把文件夹 %1 设为只有本用户可读写</source>
        <translation>could not make the folder %1 private to this user</translation>
    </message>
    <message>
        <source>无法读取登录信息文件 %1（%2），它保持原样。</source>
        <translation>Cannot read the login file %1 (%2); it is left as it is.</translation>
    </message>
    <message>
        <source>登录信息文件 %1 已损坏（%2），它保持原样；请重新登录网页。</source>
        <translation>The login file %1 is damaged (%2); it is left as it is. Log in to the site again.</translation>
    </message>
    <message>
        <source>文件过大</source>
        <translation>the file is too large</translation>
    </message>
    <message>
        <source>第 %1 个字节处：%2</source>
        <translation>at byte %1: %2</translation>
    </message>
    <message>
        <source>不是本程序的登录信息</source>
        <translation>not a login file of this program</translation>
    </message>
    <message>
        <source>第 %1 条不完整</source>
        <translation>entry %1 is incomplete</translation>
    </message>
    <message>
        <source>无法保存登录信息文件 %1（%2）</source>
        <translation>Cannot save the login file %1 (%2)</translation>
    </message>
    <message>
        <source>无法移开损坏的文件</source>
        <translation>the damaged file could not be set aside</translation>
    </message>
    <message>
        <source>无法设置文件权限</source>
        <translation>its permissions could not be set</translation>
    </message>
    <message>
        <source>无法删除登录信息文件 %1（%2）</source>
        <translation>Cannot remove the login file %1 (%2)</translation>
    </message>
    <message>
        <source>网址：</source>
        <translation>Address: </translation>
    </message>
    <message>
        <source>发现关键词：</source>
        <translation>Keywords found: </translation>
    </message>
    <message>
        <source>时间：</source>
        <translation>Time: </translation>
    </message>
    <message>
        <source>连接超时，请检查你的网络状态及程序配置。也有可能是网站原因。</source>
        <translation>Connection timed out. Please check your network and the settings; the website may also be at fault.</translation>
    </message>
    <message>
        <source>获取网页内容失败，请检查你的网络状态及程序配置。也有可能是网站原因。</source>
        <translation>The page could not be read. Please check your network and the settings; the website may also be at fault.</translation>
    </message>
    <message>
        <source>（</source>
        <translation> (</translation>
    </message>
    <message>
        <source>）</source>
        <translation>)</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>监控</source>
        <translation>Watch</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>网址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>关键词</source>
        <translation>Keywords</translation>
    </message>
    <message>
        <source>弹窗</source>
        <translation>Popup</translation>
    </message>
    <message>
        <source>声音</source>
        <translation>Sound</translation>
    </message>
    <message>
        <source>短信</source>
        <translation>SMS</translation>
    </message>
    <message>
        <source>网址和关键词不能为空！</source>
        <translation>The address and the keywords must not be empty!</translation>
    </message>
    <message>
        <source>朋友,同时监控的网友不可过多,否则影响效果！</source>
        <translation>Sorry, the list cannot hold more pages: too many would slow monitoring down!</translation>
    </message>
    <message>
        <source>你选择的项目正在被监控，不能修改！</source>
        <translation>The selected entry is being monitored and cannot be changed!</translation>
    </message>
    <message>
        <source>监控中不能删除项目，要删除请先停止！</source>
        <translation>Entries cannot be deleted while monitoring runs. Please stop first!</translation>
    </message>
    <message>
        <source>是否确定删除这个项目？</source>
        <translation>Delete this entry?</translation>
    </message>
    <message>
        <source>请确认</source>
        <translation>Please confirm</translation>
    </message>
    <message>
        <source>无法读取文件“%1”：文件不存在。</source>
        <translation>Cannot read the file &quot;%1&quot;: it does not exist.</translation>
    </message>
    <message>
        <source>无法读取“%1”：它不是普通文件。</source>
        <translation>Cannot read &quot;%1&quot;: it is not a regular file.</translation>
    </message>
    <message>
        <source>文件“%1”太大（%2 MB），没有读取；退出时也不会覆盖它。</source>
        <translation>The file &quot;%1&quot; is too large (%2 MB) and was not read; it will not be overwritten on exit either.</translation>
    </message>
    <message>
        <source>文件“%1”太大，没有读取；退出时也不会覆盖它。</source>
        <translation>The file &quot;%1&quot; is too large and was not read; it will not be overwritten on exit either.</translation>
    </message>
    <message>
        <source>无法读取文件“%1”：%2</source>
        <translation>Cannot read the file &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>文件“%1”中有不能按GBK识别的字节，显示为“�”；其余内容都已读出。</source>
        <translation>The file &quot;%1&quot; holds bytes that are not GBK; they show as &quot;�&quot;. Everything else was read.</translation>
    </message>
    <message>
        <source>无法保存文件“%1”：%2。原来的文件没有改动。</source>
        <translation>Cannot save the file &quot;%1&quot;: %2. The old file is unchanged.</translation>
    </message>
    <message>
        <source>没有保存文件“%1”：启动时没能读取它，为了不丢失其中的内容，它保持原样。</source>
        <translation>The file &quot;%1&quot; was not saved: it could not be read at start-up, so it stays as it was, losing nothing.</translation>
    </message>
    <message>
        <source>无法把“%1”复制到“%2”：%3</source>
        <translation>Cannot copy &quot;%1&quot; to &quot;%2&quot;: %3</translation>
    </message>
    <message>
        <source>频率不能为0</source>
        <translation>The refresh period must not be 0</translation>
    </message>
    <message>
        <source>超时设置必须是-32768到32767之间的数字（秒）</source>
        <translation>The timeout must be a number from -32768 to 32767 (seconds)</translation>
    </message>
    <message>
        <source>标为“是”的网页有%1个，一次最多监控%2个：只监控前%2个，其余%3个不会被监控。</source>
        <translation>%1 pages are marked &quot;Yes&quot;, and at most %2 are monitored at once: only the first %2 are monitored, the other %3 are not.</translation>
    </message>
    <message>
        <source>程序正在监控中，请先停止监控再退出！</source>
        <translation>Monitoring is running. Please stop it before you quit!</translation>
    </message>
    <message>
        <source>Tervane 已经在这个文件夹上运行：%1</source>
        <translation>Tervane already runs on this folder: %1</translation>
    </message>
    <message>
        <source>Tervane 正在这个文件夹上启动，等待它的窗口：%1</source>
        <translation>Tervane is starting on this folder; waiting for its window: %1</translation>
    </message>
    <message>
        <source>无法读写文件“%1”，使用默认设置。</source>
        <translation>Cannot read or write the file &quot;%1&quot;; using the default settings.</translation>
    </message>
    <message>
        <source>帮助文件不存在！</source>
        <translation>The help file does not exist!</translation>
    </message>
    <message>
        <source>有更新发布，点击确定开始下载最新版本！</source>
        <translation>An update is available. Click OK to download the newest version!</translation>
    </message>
    <message>
        <source>最新版已下载至原程序的安装文件夹,最新版解压可用,老版本请删除.点击确定打开文件夹！</source>
        <translation>The newest version was downloaded into the program&apos;s folder. Unpack it to use it and delete the old version. Click OK to open the folder!</translation>
    </message>
    <message>
        <source>最新版已下载成功</source>
        <translation>Newest version downloaded</translation>
    </message>
    <message>
        <source>下载失败，有可能是服务器故障，请你稍候重新下载！</source>
        <translation>The download failed, perhaps through a server fault. Please try again later!</translation>
    </message>
    <message>
        <source>邮件参数不正确或不支持SMTP</source>
        <translation>The mail settings are wrong or the server does not support SMTP</translation>
    </message>
    <message>
        <source>Tervane提醒你</source>
        <translation>Tervane alert</translation>
    </message>
    <message>
        <source>注意:你所监控的网页中出现关键词！网页地址：</source>
        <translation>Attention: a keyword appeared on a page you monitor! Page address: </translation>
    </message>
    <message>
        <source>出现的关键词：</source>
        <translation> Keywords found: </translation>
    </message>
    <message>
        <source>测试短信是否能正常接收！如果你收到此短信，说明你的配置是正确的！</source>
        <translation>This tests whether the short messages arrive. If you receive this message, your settings are correct!</translation>
    </message>
    <message>
        <source>主题和正文不能为空！</source>
        <translation>The subject and the text must not be empty!</translation>
    </message>
    <message>
        <source>邮件发送成功，谢谢你的反馈！</source>
        <translation>The mail was sent. Thank you for your feedback!</translation>
    </message>
    <message>
        <source>Jmail已下载至原程序的安装文件夹。是否打开文件夹？</source>
        <translation>Jmail was downloaded into the program&apos;s folder. Open the folder?</translation>
    </message>
    <message>
        <source>Jmail已下载</source>
        <translation>Jmail downloaded</translation>
    </message>
    <message>
        <source>启动程序<byte value="xd"/>
</source>
        <translation>Program started<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>退出程序<byte value="xd"/>
</source>
        <translation>Program ended<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>开始监控<byte value="xd"/>
</source>
        <translation>Monitoring started<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>停止监控<byte value="xd"/>
</source>
        <translation>Monitoring stopped<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>要修改的项目已不存在，没有作任何修改。可以取消后用“增加”重新添加。</source>
        <translation>The entry to change no longer exists; nothing was changed. You can cancel and add it again with &quot;Add&quot;.</translation>
    </message>
    <message>
        <source>是否运行脚本：</source>
        <translation>Run scripts:</translation>
    </message>
    <message>
        <source>启用</source>
        <translation>On</translation>
    </message>
    <message>
        <source>在后台用浏览器打开网页并运行其中的脚本，较慢且占用更多资源。用于文字由脚本生成的网页（如价格、库存、公告列表）。</source>
        <translation>Opens the page in a browser in the background and runs its scripts; slower and heavier. For pages whose text scripts make (prices, stock, lists of notices).</translation>
    </message>
    <message>
        <source>未安装 chromium 浏览器，无法运行脚本。请先安装：apt install chromium</source>
        <translation>The chromium browser is not installed, so scripts cannot run. Install it first: apt install chromium</translation>
    </message>
    <message>
        <source>通过浏览器读取（运行网页脚本）</source>
        <translation>Read through the browser (the page&apos;s scripts run)</translation>
    </message>
    <message>
        <source>无法读取（</source>
        <translation>cannot be read (</translation>
    </message>
    <message>
        <source>未发现关键词</source>
        <translation>no keyword found</translation>
    </message>
    <message>
        <source>上次读取：</source>
        <translation>Last read: </translation>
    </message>
    <message>
        <source>
结果：</source>
        <translation>
Result: </translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>监控中</source>
        <translation>Monitoring</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>监控中：%1 个网页</source>
        <translation>Monitoring: %1 pages</translation>
    </message>
    <message>
        <source>，%1 个无法读取</source>
        <translation>, %1 cannot be read</translation>
    </message>
    <message>
        <source>Server酱</source>
        <translation>ServerChan</translation>
    </message>
    <message>
        <source>钉钉</source>
        <translation>DingTalk</translation>
    </message>
    <message>
        <source>飞书</source>
        <translation>Feishu</translation>
    </message>
    <message>
        <source>企业微信</source>
        <translation>WeCom</translation>
    </message>
    <message>
        <source>服务器没有回应就关闭了连接</source>
        <translation>the server closed the connection without an answer</translation>
    </message>
    <message>
        <source>无法建立安全连接：服务器的证书无效或不受信任</source>
        <translation>no secure connection: the server&apos;s certificate is invalid or not trusted</translation>
    </message>
    <message>
        <source>网络不可用</source>
        <translation>the network is not available</translation>
    </message>
    <message>
        <source>无法通过代理服务器连接</source>
        <translation>cannot connect through the proxy server</translation>
    </message>
    <message>
        <source>：%1</source>
        <translation>: %1</translation>
    </message>
    <message>
        <source>服务已接收（HTTP %1）</source>
        <translation>accepted by the service (HTTP %1)</translation>
    </message>
    <message>
        <source>地址不是有效的 http 或 https 地址</source>
        <translation>the address is not a valid http or https address</translation>
    </message>
    <message>
        <source>地址必须以 https 开头（只有本机或局域网中的服务器可以用 http）</source>
        <translation>the address must begin with https (only servers on this computer or the local network may use http)</translation>
    </message>
    <message>
        <source>消息模板填入内容后不是有效的 JSON</source>
        <translation>the message template, filled in, is not valid JSON</translation>
    </message>
    <message>
        <source>在限定时间内没有收到服务的回应</source>
        <translation>no answer from the service within the time limit</translation>
    </message>
    <message>
        <source>服务把请求转到了别处（HTTP %1，转到 %2），没有跟随；请检查地址</source>
        <translation>the service sent the request elsewhere (HTTP %1, to %2), which was not followed; please check the address</translation>
    </message>
    <message>
        <source>服务拒绝了消息：HTTP %1</source>
        <translation>the service refused the message: HTTP %1</translation>
    </message>
    <message>
        <source>服务拒绝了消息（HTTP %1，错误码 %2）</source>
        <translation>the service refused the message (HTTP %1, error code %2)</translation>
    </message>
    <message>
        <source>服务的回应（HTTP %1）没有说明消息是否被接收</source>
        <translation>the service&apos;s answer (HTTP %1) does not say whether it took the message</translation>
    </message>
    <message>
        <source>消息没有送出</source>
        <translation>the message was not sent</translation>
    </message>
    <message>
        <source>推送失败：%1<byte value="xd"/>
原因：%2<byte value="xd"/>
</source>
        <translation>Push failed: %1<byte value="xd"/>
Reason: %2<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>请先填写这个通道的设置</source>
        <translation>Please fill in this channel&apos;s settings first</translation>
    </message>
    <message>
        <source>正在发送测试消息…</source>
        <translation>Sending a test message…</translation>
    </message>
    <message>
        <source>Tervane测试</source>
        <translation>Tervane test</translation>
    </message>
    <message>
        <source>测试推送是否能正常接收！如果你收到此消息，说明你的配置是正确的！</source>
        <translation>This tests whether the push messages arrive. If you receive this message, your settings are correct!</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>是(&amp;Y)</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>否(&amp;N)</source>
        <translation>&amp;No</translation>
    </message>
    <message>
        <source>测试</source>
        <translation>Test</translation>
    </message>
    <message>
        <source>说明</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>打开网页</source>
        <translation>Open page</translation>
    </message>
    <message>
        <source>音乐文件：</source>
        <translation>Sound file:</translation>
    </message>
    <message>
        <source>浏览</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>mp3文件(*.mp3)|*.mp3|wav文件(*.wav)|*.wav</source>
        <translation>MP3 files (*.mp3)|*.mp3|WAV files (*.wav)|*.wav</translation>
    </message>
    <message>
        <source>短信配置</source>
        <translation>Short messages</translation>
    </message>
    <message>
        <source>收件箱：</source>
        <translation>To:</translation>
    </message>
    <message>
        <source>发件箱：</source>
        <translation>From:</translation>
    </message>
    <message>
        <source>密码：</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>显示</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>显示密码</source>
        <translation>Show password</translation>
    </message>
    <message>
        <source>显示或隐藏密码</source>
        <translation>Show or hide the password</translation>
    </message>
    <message>
        <source>SMTP：</source>
        <translation>SMTP:</translation>
    </message>
    <message>
        <source>是否只发送一次：</source>
        <translation>Send only once:</translation>
    </message>
    <message>
        <source>建议选上！</source>
        <translation>Recommended!</translation>
    </message>
    <message>
        <source>必须安装Jmail程序！</source>
        <translation>Jmail must be installed!</translation>
    </message>
    <message>
        <source>刷新频率（秒）：</source>
        <translation>Refresh (s):</translation>
    </message>
    <message>
        <source>超时设置（秒）：</source>
        <translation>Timeout (s):</translation>
    </message>
    <message>
        <source>不可过大或过小，建议6秒！规则：超时设置(秒钟) x 同时监控网页个数 &lt; 刷新频率(秒钟)</source>
        <translation>Neither too large nor too small; 6 seconds is advised! Rule: timeout (s) x pages monitored &lt; refresh period (s)</translation>
    </message>
    <message>
        <source>Kestrio之作 明智之选</source>
        <translation>Made by Kestrio, a wise choice</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>监控中.</source>
        <translation>Running.</translation>
    </message>
    <message>
        <source>增加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>修改</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>监控列表</source>
        <translation>Watch list</translation>
    </message>
    <message>
        <source>双击打开对应网页！</source>
        <translation>Double-click to open the page!</translation>
    </message>
    <message>
        <source>发现关键词,点我关闭声音</source>
        <translation>Keyword found: click to stop the sound</translation>
    </message>
    <message>
        <source>日志</source>
        <translation>Log</translation>
    </message>
    <message>
        <source>日志文件！</source>
        <translation>The log!</translation>
    </message>
    <message>
        <source>清空日志</source>
        <translation>Clear log</translation>
    </message>
    <message>
        <source>……（较早的%1行日志没有在这里显示，它们仍在日志中，退出时照样保存）
</source>
        <translation>… (%1 earlier lines of the log are not shown here; they stay in the log and are saved on exit)
</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>官网</source>
        <translation>Home page</translation>
    </message>
    <message>
        <source>反馈</source>
        <translation>Feedback</translation>
    </message>
    <message>
        <source>通知</source>
        <translation>Notifications</translation>
    </message>
    <message>
        <source>运行时间：</source>
        <translation>Running time: </translation>
    </message>
    <message>
        <source>分钟</source>
        <translation> min</translation>
    </message>
    <message>
        <source>Kestrio 出品&#x3000;意见和建议请用菜单“反馈”告诉我们</source>
        <translation>By Kestrio. Ideas? Use the menu &quot;Feedback&quot;</translation>
    </message>
    <message>
        <source>发现关键词</source>
        <translation>Keyword found</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>取消标红</source>
        <translation>Clear red</translation>
    </message>
    <message>
        <source>托盘</source>
        <translation>Tray</translation>
    </message>
    <message>
        <source>打开窗口</source>
        <translation>Open window</translation>
    </message>
    <message>
        <source>开始监控</source>
        <translation>Start monitoring</translation>
    </message>
    <message>
        <source>停止监控</source>
        <translation>Stop monitoring</translation>
    </message>
    <message>
        <source>Tervane-提醒</source>
        <translation>Tervane - Alert</translation>
    </message>
    <message>
        <source>注 意</source>
        <translation>Attention</translation>
    </message>
    <message>
        <source>网页中出现你所监控的关键词:</source>
        <translation>A keyword you watch for appeared on the page:</translation>
    </message>
    <message>
        <source>Tervane-通知</source>
        <translation>Tervane - Notifications</translation>
    </message>
    <message>
        <source>桌面通知：</source>
        <translation>Desktop:</translation>
    </message>
    <message>
        <source>发现关键词时在桌面显示通知</source>
        <translation>Show a desktop notification when a keyword is found</translation>
    </message>
    <message>
        <source>服务器：</source>
        <translation>Server:</translation>
    </message>
    <message>
        <source>主题：</source>
        <translation>Subject:</translation>
    </message>
    <message>
        <source>访问令牌：</source>
        <translation>Access token:</translation>
    </message>
    <message>
        <source>设备密钥：</source>
        <translation>Device key:</translation>
    </message>
    <message>
        <source>SendKey：</source>
        <translation>SendKey:</translation>
    </message>
    <message>
        <source>Webhook 地址：</source>
        <translation>Webhook address:</translation>
    </message>
    <message>
        <source>加签密钥：</source>
        <translation>Signing secret:</translation>
    </message>
    <message>
        <source>签名密钥：</source>
        <translation>Signature secret:</translation>
    </message>
    <message>
        <source>机器人令牌：</source>
        <translation>Bot token:</translation>
    </message>
    <message>
        <source>聊天 ID：</source>
        <translation>Chat ID:</translation>
    </message>
    <message>
        <source>地址：</source>
        <translation>Address:</translation>
    </message>
    <message>
        <source>消息模板：</source>
        <translation>Template:</translation>
    </message>
    <message>
        <source>可不填</source>
        <translation>optional</translation>
    </message>
    <message>
        <source>JSON，可用 {title} {body} {keywords} {url} {context} {time}；不填则全部发送</source>
        <translation>JSON with {title} {body} {keywords} {url} {context} {time}; empty sends all</translation>
    </message>
    <message>
        <source> 测试</source>
        <translation> test</translation>
    </message>
    <message>
        <source> 测试结果</source>
        <translation> test result</translation>
    </message>
    <message>
        <source>显示密钥</source>
        <translation>Show secrets</translation>
    </message>
    <message>
        <source>Tervane-反馈</source>
        <translation>Tervane - Feedback</translation>
    </message>
    <message>
        <source>主题</source>
        <translation>Subject</translation>
    </message>
    <message>
        <source>正文：</source>
        <translation>Text:</translation>
    </message>
    <message>
        <source>正文</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>详细内容：<byte value="xd"/>
你的联系方式：<byte value="xd"/>
</source>
        <translation>Details:<byte value="xd"/>
How to reach you:<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>下载Jmail</source>
        <translation>Download Jmail</translation>
    </message>
    <message>
        <source>1.欢迎各位用户向我反馈你们在使用中发现的问题或建议，我会尽最大努力改善软件。</source>
        <translation>1. Tell me about any problem you find or any idea you have; I will do my best to improve the program.</translation>
    </message>
    <message>
        <source>2.你的反馈将以邮件的形式发送到我的邮箱，收到你的反馈我会在第一时间给你答复。</source>
        <translation>2. Your feedback is mailed to my mailbox, and I will answer as soon as I receive it.</translation>
    </message>
    <message>
        <source>3.发送前请确认你的电脑里已安装Jmail.</source>
        <translation>3. Before sending, make sure that Jmail is installed on your computer.</translation>
    </message>
    <message>
        <source>4.你也可以用你自己的邮箱发邮件至：</source>
        <translation>4. You can also write from your own mailbox to:</translation>
    </message>
    <message>
        <source>Tervane-关于</source>
        <translation>Tervane - About</translation>
    </message>
    <message>
        <source>Kestrio 出品</source>
        <translation>Made by Kestrio</translation>
    </message>
    <message>
        <source>点我进入官方主页...</source>
        <translation>Click to visit the home page...</translation>
    </message>
    <message>
        <source>Tervane 图标</source>
        <translation>Tervane icon</translation>
    </message>
    <message>
        <source>Tervane 小图标</source>
        <translation>Tervane small icon</translation>
    </message>
    <message>
        <source>1.本软件为免费软件，你的使用不受限制。</source>
        <translation>1. This program is free software; you may use it without limits.</translation>
    </message>
    <message>
        <source>2.欢迎你给本软件提出任何意见或建议，我们在   接到你的建议后会努力改善软件。</source>
        <translation>2. Any comment or idea about this program is welcome; we work to improve it with every one we receive.</translation>
    </message>
    <message>
        <source>3.如有建议，请发邮件至上述邮箱。</source>
        <translation>3. Please mail your ideas to the address above.</translation>
    </message>
    <message>
        <source>Tervane-增加</source>
        <translation>Tervane - Add</translation>
    </message>
    <message>
        <source>关键词（一行一个）</source>
        <translation>Keywords (one a line)</translation>
    </message>
    <message>
        <source>是否加入监控：</source>
        <translation>Monitor:</translation>
    </message>
    <message>
        <source>加入</source>
        <translation>Include</translation>
    </message>
    <message>
        <source>是否弹窗提醒：</source>
        <translation>Popup alert:</translation>
    </message>
    <message>
        <source>是否声音提醒：</source>
        <translation>Sound alert:</translation>
    </message>
    <message>
        <source>是否短信提醒：</source>
        <translation>SMS alert:</translation>
    </message>
    <message>
        <source>网页地址：</source>
        <translation>Page address:</translation>
    </message>
    <message>
        <source>关键词：</source>
        <translation>Keywords:</translation>
    </message>
    <message>
        <source>必须先安装Jmail程序！</source>
        <translation>Jmail must be installed first!</translation>
    </message>
    <message>
        <source>网址需要以http://开头！</source>
        <translation>The address must begin with http://!</translation>
    </message>
    <message>
        <source>可输入多个关键词，一行一个！</source>
        <translation>You can enter several keywords, one a line!</translation>
    </message>
    <message>
        <source>下次启动 Tervane 时窗口将使用英文（English）。</source>
        <translation>Tervane will speak English from its next start on.</translation>
    </message>
    <message>
        <source>下次启动 Tervane 时窗口将使用中文。</source>
        <translation>Tervane will speak Chinese from its next start on.</translation>
    </message>
    <message>
        <source>网页恢复读取</source>
        <translation>The page can be read again</translation>
    </message>
    <message>
        <source>Apprise 已送出消息</source>
        <translation>sent by Apprise</translation>
    </message>
    <message>
        <source>Apprise 没有送出消息（退出状态 %1）</source>
        <translation>Apprise did not send the message (exit status %1)</translation>
    </message>
    <message>
        <source>apprise 程序无法启动或意外结束</source>
        <translation>the apprise program could not start or ended unexpectedly</translation>
    </message>
    <message>
        <source>未安装 apprise，无法使用这个通道。请先安装：apt install apprise</source>
        <translation>apprise is not installed, so this channel cannot send. Install it first: apt install apprise</translation>
    </message>
    <message>
        <source>URL：</source>
        <translation>URLs:</translation>
    </message>
    <message>
        <source>一个或多个 Apprise URL，用空格分开，如 discord://… mailtos://…</source>
        <translation>Apprise URLs, separated by blanks: discord://… mailtos://…</translation>
    </message>
    <message>
        <source>主题：</source>
        <comment>ntfy topic</comment>
        <translation>Topic:</translation>
    </message>
    <message>
        <source>环境变量 TERVANE_CHROMIUM 所指的 chromium 浏览器不存在或不能运行</source>
        <translation>TERVANE_CHROMIUM names no chromium browser that exists or can run</translation>
    </message>
    <message>
        <source>网页在浏览器中占用的内存过多（超过 %1 MB），已结束</source>
        <translation>the page took too much memory in the browser (over %1 MB) and was ended</translation>
    </message>
    <message>
        <source>chromium 浏览器停止响应，已结束</source>
        <translation>the chromium browser stopped responding and was ended</translation>
    </message>
    <message>
        <source>登录窗口开着，浏览器资料正被占用</source>
        <translation>the login window is open: the browser profile is in use</translation>
    </message>
    <message>
        <source>区域未找到</source>
        <translation>region not found</translation>
    </message>
    <message>
        <source>区域选择器无效</source>
        <translation>invalid region selector</translation>
    </message>
    <message>
        <source>Tervane 正在这个文件夹上退出，等它结束后重新启动：%1</source>
        <translation>Tervane is ending on this folder; start it again once it has ended: %1</translation>
    </message>
    <message>
        <source>没有找到数值</source>
        <translation>no number found</translation>
    </message>
    <message>
        <source>：</source>
        <translation>: </translation>
    </message>
    <message>
        <source>关键词消失：</source>
        <translation>Keywords gone: </translation>
    </message>
    <message>
        <source>数值：</source>
        <translation>Number: </translation>
    </message>
    <message>
        <source>（不再 </source>
        <translation> (no longer </translation>
    </message>
    <message>
        <source>已消失：</source>
        <translation>Gone: </translation>
    </message>
    <message>
        <source>网页持续无法读取</source>
        <translation>Page keeps failing</translation>
    </message>
    <message>
        <source>第%1行：%2</source>
        <translation>Row %1: %2</translation>
    </message>
    <message>
        <source>原因：</source>
        <translation>Reason: </translation>
    </message>
    <message>
        <source>网页持续无法读取时通知</source>
        <translation>Notify when a page keeps failing</translation>
    </message>
    <message>
        <source>条件</source>
        <translation>Conditions</translation>
    </message>
    <message>
        <source>区域：</source>
        <translation>Region:</translation>
    </message>
    <message>
        <source>CSS 选择器，例如 .price 或 #stock；留空则搜索整个网页</source>
        <translation>CSS selector, e.g. .price or #stock; empty searches the whole page</translation>
    </message>
    <message>
        <source>不比较</source>
        <translation>No comparison</translation>
    </message>
    <message>
        <source>比较的数值</source>
        <translation>Value to compare</translation>
    </message>
    <message>
        <source>提醒时机：</source>
        <translation>Alert when:</translation>
    </message>
    <message>
        <source>新出现时</source>
        <translation>It appears</translation>
    </message>
    <message>
        <source>消失时</source>
        <translation>It disappears</translation>
    </message>
    <message>
        <source>每次发现</source>
        <translation>Every time found</translation>
    </message>
    <message>
        <source>忽略大小写</source>
        <translation>Ignore case</translation>
    </message>
    <message>
        <source>区域的选择器无法使用：%1</source>
        <translation>The region&apos;s selector cannot be used: %1</translation>
    </message>
    <message>
        <source>比较的数值不是一个数：“%1”</source>
        <translation>The value to compare is not a number: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>登录网页…</source>
        <translation>Log in…</translation>
    </message>
    <message>
        <source>在浏览器窗口中登录这个网址所在的网站；关闭窗口后，以后读取该网站时都带着登录信息。</source>
        <translation>Log in to this address&apos;s site in a browser window; once you close the window, every later read of that site carries the login.</translation>
    </message>
    <message>
        <source>登录信息</source>
        <translation>Logins</translation>
    </message>
    <message>
        <source>Tervane-登录信息</source>
        <translation>Tervane - Logins</translation>
    </message>
    <message>
        <source>网站</source>
        <translation>Site</translation>
    </message>
    <message>
        <source>有效期至</source>
        <translation>Valid until</translation>
    </message>
    <message>
        <source>直到网站结束会话</source>
        <translation>until the site ends the session</translation>
    </message>
    <message>
        <source>还没有登录信息。在编辑网页时点“登录网页…”，在打开的浏览器窗口中登录。</source>
        <translation>No logins yet. In the page editor, press “Log in…” and log in in the browser window that opens.</translation>
    </message>
    <message>
        <source>忘记所选网站</source>
        <translation>Forget selected site</translation>
    </message>
    <message>
        <source>全部忘记</source>
        <translation>Forget all</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>登录窗口已打开。登录后关闭浏览器窗口，登录信息就会保存下来。</source>
        <translation>The login window is open. Log in, then close the browser window: the login is kept.</translation>
    </message>
    <message>
        <source>登录窗口已经打开，请先在其中登录并关闭它。</source>
        <translation>The login window is already open. Log in there and close it first.</translation>
    </message>
    <message>
        <source>另一个程序正在使用登录用的浏览器资料（例如另一个登录窗口），请先关闭它。</source>
        <translation>Another program is using the login&apos;s browser profile (another login window, perhaps). Close it first.</translation>
    </message>
    <message>
        <source>没有图形界面，无法打开登录窗口。</source>
        <translation>There is no graphical display, so the login window cannot open.</translation>
    </message>
    <message>
        <source>无法打开登录窗口：%1</source>
        <translation>The login window cannot open: %1</translation>
    </message>
    <message>
        <source>登录窗口已关闭。没有任何网站的登录信息。</source>
        <translation>The login window has closed. No site has a login.</translation>
    </message>
    <message>
        <source>登录窗口已关闭。现在有登录信息的网站：
%1</source>
        <translation>The login window has closed. Sites with a login now:
%1</translation>
    </message>
    <message>
        <source>登录信息没能保存：%1</source>
        <translation>The login could not be kept: %1</translation>
    </message>
    <message>
        <source>无法忘记登录信息：%1</source>
        <translation>The login could not be forgotten: %1</translation>
    </message>
    <message>
        <source>无法读取登录信息“%1”：%2。读取网页时不带登录信息，文件保持原样。</source>
        <translation>The logins in “%1” cannot be read: %2. Pages are read without a login; the file is left as it is.</translation>
    </message>
    <message>
        <source>带登录信息读取（如果读到的是登录页，请重新“登录网页…”）</source>
        <translation>Read with a login (if it reads the login page, use “Log in…” again)</translation>
    </message>
    <message>
        <source>读取这些网站的网页时带着登录信息：</source>
        <translation>Reads of these sites carry a login:</translation>
    </message>
    <message>
        <source>忘记所有网站的登录信息吗？浏览器资料中的也会一并删除。</source>
        <translation>Forget the logins of all sites? They are removed from the browser profile too.</translation>
    </message>
    <message>
        <source>“%1”不是 http 或 https 网址，无法登录。</source>
        <translation>“%1” is not an http or https address, so there is nothing to log in to.</translation>
    </message>
</context>
</TS>
