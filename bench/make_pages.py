#!/usr/bin/env python3
"""Builds the folder of pages that bench/run.sh measures.

  make_pages.py OUTDIR

OUTDIR/pages/  realistic pages: the HTML documentation that Debian packages install under
               /usr/share/doc (nodejs, valgrind, libxslt, ... whatever this machine has), and
               generated Chinese pages in the style of portals, forums and price lists, in UTF-8
               and in GBK, with scripts, style sheets, hidden blocks, tables and sloppy markup.
OUTDIR/big/    pages of about 50 MB: one long table of a price list (Chinese; in UTF-8, also cut
               short inside a tag name, and in GBK with and without a charset declaration), and
               the documentation pages above that are in UTF-8, joined into one.
Nothing is downloaded. The generated pages are the same on every run (fixed random seed).
"""
import os
import random
import shutil
import sys

DOC_ROOTS = ["/usr/share/doc"]
MB = 1000 * 1000

WORDS_ZH = ("价格 上调 下调 市场 行情 玉米 小麦 大豆 生猪 钢材 原油 黄金 库存 需求 供应 政策 发布 公告 通知 "
            "今日 本周 同比 环比 企业 产品 服务 用户 平台 数据 分析 报告 专家 表示 预计 后市 稳定 波动 "
            "北京 上海 广州 深圳 山东 河南 河北 江苏 浙江 四川").split()
WORDS_EN = ("price market report update the of and to in for on with by stock supply demand index "
            "week month year company product service user data analysis expert forecast").split()


def sentence(rng, words, n, sep):
    return sep.join(rng.choice(words) for _ in range(n))


def zh_text(rng, n):
    return sentence(rng, WORDS_ZH, n, "") + rng.choice("，。；！？")


def portal_page(rng, i):
    """A portal or news page: navigation, scripts, a styled layout, an article, a price table."""
    nav = "".join('<li><a href="/c/%d/">%s</a></li>' % (k, rng.choice(WORDS_ZH)) for k in range(12))
    paras = "".join("<p>%s%s</p>\n" % (zh_text(rng, 30), zh_text(rng, 20)) for _ in range(rng.randint(5, 15)))
    rows = "".join(
        "<tr><td>%s</td><td>%s</td><td>%.2f</td><td class=\"%s\">%+.2f</td></tr>\n"
        % (rng.choice(WORDS_ZH[-10:]), rng.choice(WORDS_ZH[6:12]), rng.uniform(1, 100),
           rng.choice(["up", "down"]), rng.uniform(-1, 1))
        for _ in range(rng.randint(10, 60)))
    related = "".join('<li><a href="/a/%d.html">%s</a><span class="date">05-%02d</span></li>'
                      % (rng.randint(1, 99999), zh_text(rng, 8), rng.randint(1, 28)) for _ in range(10))
    script = "var conf = {id: %d, words: ['降价', '促销'], html: '<div class=\"ad\">广告</div>'};\n" % i
    script += "".join("function f%d(a, b) { return a < b ? a : b; }\n" % k for k in range(rng.randint(20, 80)))
    return f"""<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="{{charset}}"><title>{zh_text(rng, 6)} - 示例网</title>
<meta name="keywords" content="降价,促销">
<link rel="stylesheet" href="/s/site.css">
<style>
body {{ font: 14px/1.6 sans-serif }} .hide, .ad {{ display: none }} #pop {{ display: none !important }}
.nav li {{ float: left }} .up {{ color: red }} .down {{ color: green }} .menu .sub {{ display: none }}
</style>
<script>{script}</script>
</head><body>
<div id="pop">关注公众号领取红包</div>
<div class="header"><ul class="nav menu">{nav}<li><ul class="sub"><li>子菜单</li></ul></li></ul>
<form action="/s"><input name="q" value="搜索"><button>搜索</button></form></div>
<!-- 广告位 降价 -->
<div class="ad">双十一降价</div>
<div class="main"><h1>{zh_text(rng, 10)}</h1>
<p class="meta">发布时间：2024-05-{rng.randint(1, 28):02d}&nbsp;&nbsp;来源：本站</p>
{paras}
<table class="price" border="1"><thead><tr><th>产区</th><th>品种</th><th>价格</th><th>涨跌</th></tr></thead>
<tbody>{rows}</tbody></table>
<div class="related"><h3>相关阅读</h3><ul>{related}</ul></div>
<noscript>请启用JavaScript</noscript><template><p>模板</p></template>
</div>
<div class="footer"><p>Copyright &copy; 2024 示例网 &nbsp;|&nbsp; <a href="/about">关于我们</a></p>
<p hidden>统计</p><script>_hmt.push(['_trackPageview']);</script></div>
</body></html>
"""


def forum_page(rng, i):
    """An old table-layout forum page with unclosed tags and legacy references."""
    posts = []
    for k in range(rng.randint(5, 30)):
        body = "<BR>".join(zh_text(rng, rng.randint(5, 40)) for _ in range(rng.randint(1, 6)))
        posts.append(f"""<TR><TD VALIGN=top><B>user{rng.randint(1, 9999)}</B><BR>帖子: {rng.randint(1, 5000)}
<TD><FONT SIZE=2>{body}<P>{sentence(rng, WORDS_EN, 12, " ")} &amp more &copy 2003
<BLOCKQUOTE><HR>{zh_text(rng, 15)}<HR></BLOCKQUOTE></FONT>""")
    return f"""<HTML><HEAD><META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset={{charset}}">
<TITLE>论坛 :: {zh_text(rng, 5)}</TITLE><SCRIPT LANGUAGE="JavaScript"><!--
function openWin(u) {{ window.open(u, "w"); }} //--></SCRIPT></HEAD>
<BODY BGCOLOR=#FFFFFF><CENTER><TABLE WIDTH=760 BORDER=1 CELLSPACING=0>
<TR BGCOLOR=#EEEEEE><TD WIDTH=150><B>作者</B><TD><B>内容</B>
{"".join(posts)}
</TABLE><FORM><SELECT><OPTION>交易<OPTION SELECTED>金属</SELECT><TEXTAREA>回复</TEXTAREA></FORM>
<MARQUEE>欢迎光临</MARQUEE></CENTER></BODY></HTML>
"""


def write(path, text, charset):
    data = text.replace("{charset}", charset).encode("gb18030" if charset == "gbk" else "utf-8")
    with open(path, "wb") as f:
        f.write(data)
    return len(data)


def doc_pages():
    found = []
    for root in DOC_ROOTS:
        for dirpath, _, files in os.walk(root):
            for name in files:
                if name.endswith((".html", ".htm")):
                    path = os.path.join(dirpath, name)
                    if os.path.isfile(path) and os.path.getsize(path) > 2000:
                        found.append(path)
    return sorted(found)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    pages = os.path.join(out, "pages")
    big = os.path.join(out, "big")
    for d in (pages, big):
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
    rng = random.Random(20240520)

    docs = doc_pages()
    total = 0
    for k, path in enumerate(docs):
        dest = os.path.join(pages, "doc-%04d-%s" % (k, os.path.basename(path)))
        shutil.copyfile(path, dest)
        total += os.path.getsize(dest)
    generated = 0
    for i in range(400):
        kind = portal_page if i % 3 else forum_page
        charset = "gbk" if i % 2 else "utf-8"
        generated += write(os.path.join(pages, "zh-%03d-%s.html" % (i, charset)), kind(rng, i), charset)
    print("pages: %d documentation pages (%.1f MB), 400 generated Chinese pages (%.1f MB)"
          % (len(docs), total / MB, generated / MB))

    # One long price table, about 50 MB.
    rows = []
    size = 0
    n = 0
    while size < 50 * MB:
        row = ('<tr><td class="c">%d</td><td><a href="/item/%d">%s</a></td><td>%.2f 元</td><td>%s</td></tr>\n'
               % (n, n, zh_text(rng, 4), rng.uniform(1, 999), zh_text(rng, 12)))
        rows.append(row)
        size += len(row.encode("utf-8"))
        n += 1
    table = ('<!DOCTYPE html><html><head><meta charset="utf-8"><title>价格表</title></head><body>'
             '<table>' + "".join(rows) + "</table></body></html>")
    size = write(os.path.join(big, "price-table-50mb.html"), table, "utf-8")
    # The same table cut short inside a tag name, as a page whose download broke off.
    write(os.path.join(big, "price-table-cut-50mb.html"), table[:table.rindex("<td>") + 3], "utf-8")
    # The same table in GBK, declared by a <meta>, and without any declaration (left to detection).
    gbk = table.replace('<meta charset="utf-8">', '<meta charset="gbk">')
    write(os.path.join(big, "price-table-gbk.html"), gbk, "gbk")
    write(os.path.join(big, "price-table-gbk-undeclared.html"), table.replace('<meta charset="utf-8">', ""), "gbk")
    # The documentation pages joined, repeated up to about 50 MB; only those in UTF-8, so that
    # the whole is one UTF-8 page.
    joined = []
    size2 = 0
    utf8_docs = []
    for path in docs:
        with open(path, "rb") as f:
            data = f.read()
        try:
            data.decode("utf-8")
            utf8_docs.append(data)
        except UnicodeDecodeError:
            pass
    while utf8_docs and size2 < 50 * MB:
        for data in utf8_docs:
            joined.append(data)
            size2 += len(data)
            if size2 >= 50 * MB:
                break
    with open(os.path.join(big, "docs-joined-50mb.html"), "wb") as f:
        f.write(b"".join(joined))
    print("big: price-table-50mb.html (%.1f MB), docs-joined-50mb.html (%.1f MB)" % (size / MB, size2 / MB))


if __name__ == "__main__":
    main()
