#include "gui/entry_editor.h"

#include "engine/user_text.h"

#include "app/user_texts.h"
#include "engine/browser/browser_process.h"
#include "engine/watch_list.h"
#include "gui/message_box.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

QCheckBox *switchRow(QGridLayout *grid, int row, const QString &question, const QString &caption, QWidget *parent)
{
    auto *label = new QLabel(question, parent);
    auto *box = new QCheckBox(caption, parent);
    label->setBuddy(box);
    box->setAccessibleName(question);
    grid->addWidget(label, row, 0);
    grid->addWidget(box, row, 1);
    return box;
}

} // namespace

EntryEditor::EntryEditor(WatchList *list, Owner owner, QWidget *parent)
    : QDialog(parent)
    , m_list(list)
    , m_owner(std::move(owner))
{
    setWindowTitle(UserText::tr("Tervane-增加"));
    setModal(false);
    build();
}

QString EntryEditor::SampleAddress()
{
    return u"http://www.example.com/"_s;
}

QString EntryEditor::KeywordsHint()
{
    return UserText::tr("关键词（一行一个）");
}

void EntryEditor::build()
{
    auto *grid = new QGridLayout(this);
    m_monitor = switchRow(grid, 0, UserText::tr("是否加入监控："), UserText::tr("加入"), this);
    m_popup = switchRow(grid, 1, UserText::tr("是否弹窗提醒："), UserText::tr("启用"), this);
    m_sound = switchRow(grid, 2, UserText::tr("是否声音提醒："), UserText::tr("启用"), this);
    m_sms = switchRow(grid, 3, UserText::tr("是否短信提醒："), UserText::tr("启用"), this);
    m_script = switchRow(grid, 4, BrowserSwitchQuestion(), BrowserSwitchCaption(), this);
    // Without the browser the switch cannot be set, and says how to get it.
    const bool browser = ChromiumInstalled();
    m_script->setEnabled(browser);
    m_script->setToolTip(browser ? BrowserSwitchTip() : BrowserMissingTip());
    m_script->setAccessibleDescription(m_script->toolTip());

    m_confirm = new QPushButton(UserText::tr("增加"), this);
    m_cancel = new QPushButton(UserText::tr("取消"), this);
    m_confirm->setDefault(true);
    grid->addWidget(m_confirm, 0, 2, 2, 1);
    grid->addWidget(m_cancel, 2, 2, 2, 1);

    auto *addressLabel = new QLabel(UserText::tr("网页地址："), this);
    m_address = new QLineEdit(SampleAddress(), this);
    addressLabel->setBuddy(m_address);
    m_address->setAccessibleName(UserText::tr("网页地址："));
    grid->addWidget(addressLabel, 5, 0);
    grid->addWidget(m_address, 5, 1, 1, 2);

    auto *keywordsLabel = new QLabel(UserText::tr("关键词："), this);
    m_keywords = new QPlainTextEdit(KeywordsHint(), this);
    m_keywords->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_keywords->setTabChangesFocus(true);
    m_keywords->setFixedHeight(4 * m_address->sizeHint().height());
    keywordsLabel->setBuddy(m_keywords);
    m_keywords->setAccessibleName(UserText::tr("关键词："));
    grid->addWidget(keywordsLabel, 6, 0, Qt::AlignTop);
    grid->addWidget(m_keywords, 6, 1, 1, 2);

    m_sms->setToolTip(UserText::tr("必须先安装Jmail程序！"));
    m_address->setToolTip(UserText::tr("网址需要以http://开头！"));
    m_keywords->setToolTip(UserText::tr("可输入多个关键词，一行一个！"));

    setTabOrder(m_monitor, m_popup);
    setTabOrder(m_popup, m_sound);
    setTabOrder(m_sound, m_sms);
    setTabOrder(m_sms, m_script);
    setTabOrder(m_script, m_address);
    setTabOrder(m_address, m_keywords);
    setTabOrder(m_keywords, m_confirm);
    setTabOrder(m_confirm, m_cancel);

    m_address->installEventFilter(this);
    m_keywords->installEventFilter(this);
    connect(m_confirm, &QPushButton::clicked, this, &EntryEditor::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &EntryEditor::reject);
}

void EntryEditor::fill()
{
    if (m_owner.mode() != EditorMode::Modify)
        return;
    m_confirm->setText(UserText::tr("修改"));
    const int row = m_owner.currentRow();
    if (!m_list->isValidPosition(row))
        return;
    const EditorFill fill = FillFromRow(m_list->entry(row));
    m_monitor->setChecked(fill.monitor);
    m_address->setText(fill.address);
    m_popup->setChecked(fill.popup);
    m_sound->setChecked(fill.sound);
    m_sms->setChecked(fill.sms);
    m_script->setChecked(m_owner.readsInBrowser && m_owner.readsInBrowser(fill.address));
    if (!fill.keywordLines.isEmpty())
        m_keywords->setPlainText(fill.keywordLines.join(u'\n'));
}

void EntryEditor::confirm()
{
    // The raw text keeps every line break the box holds, its own separators included.
    const EditorInput input{m_monitor->isChecked(), m_popup->isChecked(), m_sound->isChecked(),
                            m_sms->isChecked(), m_address->text(), m_keywords->document()->toRawText()};
    QString problem;
    const std::optional<WatchEntry> entry = EntryFromInput(input, &problem);
    if (!entry) {
        ShowMessage(this, problem);
        return;
    }
    int position = 0;
    QString formerUrl;
    if (m_owner.mode() == EditorMode::Add) {
        position = AppendRow(*m_list, *entry);
    } else {
        position = m_owner.currentRow();
        if (!m_list->isValidPosition(position)) {
            // The list was emptied while the editor was open: keep the input and say so.
            ShowMessage(this, ModifiedRowGoneText());
            return;
        }
        formerUrl = m_list->cell(position, CellUrl);
        RewriteRow(*m_list, position, *entry);
    }
    // The mark follows the row's address, kept apart from set.ini.
    // A new row leaves an address that other rows have marked as it is, unless it marks it.
    QString markProblem;
    if (m_owner.setReadsInBrowser && (!formerUrl.isEmpty() || m_script->isChecked()))
        markProblem = m_owner.setReadsInBrowser(m_list->cell(position, CellUrl), m_script->isChecked(), formerUrl);
    emit rowWritten(position);
    accept();
    if (!markProblem.isEmpty())
        ShowMessage(parentWidget(), markProblem);
}

void EntryEditor::done(int result)
{
    QDialog::done(result);
    m_owner.setMode(EditorMode::Add);
}

bool EntryEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (watched == m_address) {
            m_address->selectAll();
            // A click places the cursor after the focus arrives; select again once it has.
            if (reason == Qt::MouseFocusReason)
                QTimer::singleShot(0, m_address, &QLineEdit::selectAll);
        } else if (watched == m_keywords) {
            m_keywords->selectAll();
            if (reason == Qt::MouseFocusReason)
                QTimer::singleShot(0, m_keywords, &QPlainTextEdit::selectAll);
        }
    }
    return QDialog::eventFilter(watched, event);
}
