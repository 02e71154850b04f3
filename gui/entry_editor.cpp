/*
 * Provides a modeless dialog that adds a row to a WatchList or modifies the row the Owner points
 * at. The Owner supplies the mode, the current row and optional callbacks for logging in, reading
 * and setting the browser mark, and reading and setting the row's conditions. fill loads the row
 * in Modify mode. confirm checks the conditions first and then the rest through EntryFromInput,
 * writes the row, and then hands the mark and the conditions to the owner, keyed by the row's
 * stored address. done always returns the owner to Add mode.
 */
#include "gui/entry_editor.h"

#include "engine/user_text.h"

#include "app/user_texts.h"
#include "engine/browser/browser_process.h"
#include "engine/watch_list.h"
#include "gui/message_box.h"

#include "engine/page_text/html_region.h"

#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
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
    // The label is the checkbox's buddy, so the label's shortcut focuses the box; the accessible
    // name is the question because the caption repeats across rows.
    label->setBuddy(box);
    box->setAccessibleName(question);
    grid->addWidget(label, row, 0);
    grid->addWidget(box, row, 1);
    return box;
}

// The number comparisons in the order the list shows them, after "不比较".
constexpr NumberOp NumberOps[] = {NumberOp::Less, NumberOp::LessOrEqual, NumberOp::Greater,
                                  NumberOp::GreaterOrEqual, NumberOp::Equal, NumberOp::NotEqual};

} // namespace

EntryEditor::EntryEditor(WatchList *list, Owner owner, QWidget *parent)
    : QDialog(parent)
    , m_list(list)
    , m_owner(std::move(owner))
{
    setWindowTitle(UserText::tr("Tervane-增加"));
    setModal(false);
    // Only builds the widgets; fill is not called here, so the fields hold their defaults until it
    // runs.
    build();
}

QString EntryEditor::SampleAddress()
{
    return u"http://www.example.com/"_s;
}

QString EntryEditor::KeywordsHint()
{
    // This is the keyword box's initial real text, not a placeholder, which is why confirm
    // compares the box's text against it.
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
    // Checked once, when the dialog is built: a browser installed while the dialog is open does
    // not enable the switch.
    m_script->setEnabled(browser);
    m_script->setToolTip(browser ? BrowserSwitchTip() : BrowserMissingTip());
    m_script->setAccessibleDescription(m_script->toolTip());

    m_confirm = new QPushButton(UserText::tr("增加"), this);
    m_cancel = new QPushButton(UserText::tr("取消"), this);
    m_confirm->setDefault(true);
    // The confirm button spans rows 0–1 and the cancel button rows 2–3 of the last column, beside
    // the switches.
    grid->addWidget(m_confirm, 0, 2, 2, 1);
    grid->addWidget(m_cancel, 2, 2, 2, 1);

    auto *addressLabel = new QLabel(UserText::tr("网页地址："), this);
    m_address = new QLineEdit(SampleAddress(), this);
    addressLabel->setBuddy(m_address);
    m_address->setAccessibleName(UserText::tr("网页地址："));
    grid->addWidget(addressLabel, 5, 0);
    // Beside the address, the login to its site in a browser window of the user's own.
    m_login = new QPushButton(LoginButtonText(), this);
    m_login->setAccessibleName(LoginButtonText());
    m_login->setEnabled(browser);
    m_login->setToolTip(browser ? LoginButtonTip() : BrowserMissingTip());
    m_login->setAccessibleDescription(m_login->toolTip());
    // Hidden when the owner gives no logIn callback; the click checks again and passes the trimmed
    // address.
    m_login->setVisible(bool(m_owner.logIn));
    connect(m_login, &QPushButton::clicked, this, [this] {
        if (m_owner.logIn)
            m_owner.logIn(m_address->text().trimmed());
    });
    auto *addressRow = new QHBoxLayout;
    addressRow->addWidget(m_address, 1);
    addressRow->addWidget(m_login);
    grid->addLayout(addressRow, 5, 1, 1, 2);

    auto *keywordsLabel = new QLabel(UserText::tr("关键词："), this);
    m_keywords = new QPlainTextEdit(KeywordsHint(), this);
    m_keywords->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves focus to the next widget instead of inserting a tab character.
    m_keywords->setTabChangesFocus(true);
    // Tall enough for about four lines, measured by the address box's height.
    m_keywords->setFixedHeight(4 * m_address->sizeHint().height());
    keywordsLabel->setBuddy(m_keywords);
    m_keywords->setAccessibleName(UserText::tr("关键词："));
    grid->addWidget(keywordsLabel, 6, 0, Qt::AlignTop);
    grid->addWidget(m_keywords, 6, 1, 1, 2);

    buildConditions(grid, 7);

    m_sms->setToolTip(UserText::tr("必须先安装Jmail程序！"));
    m_address->setToolTip(UserText::tr("网址需要以http://开头！"));
    m_keywords->setToolTip(UserText::tr("可输入多个关键词，一行一个！"));

    setTabOrder(m_monitor, m_popup);
    setTabOrder(m_popup, m_sound);
    setTabOrder(m_sound, m_sms);
    setTabOrder(m_sms, m_script);
    setTabOrder(m_script, m_address);
    setTabOrder(m_address, m_login);
    setTabOrder(m_login, m_keywords);
    setTabOrder(m_keywords, m_confirm);
    setTabOrder(m_confirm, m_cancel);
    // The conditions, which a row need not have, after what every row is made of.
    setTabOrder(m_cancel, m_region);
    setTabOrder(m_region, m_numberOp);
    setTabOrder(m_numberOp, m_numberValue);
    setTabOrder(m_numberValue, m_timing);
    setTabOrder(m_timing, m_ignoreCase);

    // These filters drive the select-on-focus behaviour in eventFilter.
    m_address->installEventFilter(this);
    m_keywords->installEventFilter(this);
    connect(m_confirm, &QPushButton::clicked, this, &EntryEditor::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &EntryEditor::reject);
}

void EntryEditor::buildConditions(QGridLayout *grid, int row)
{
    m_conditions = new QGroupBox(ConditionsGroupTitle(), this);
    m_conditions->setAccessibleName(ConditionsGroupTitle());
    auto *inner = new QGridLayout(m_conditions);

    auto *regionLabel = new QLabel(RegionLabel(), m_conditions);
    m_region = new QLineEdit(m_conditions);
    m_region->setPlaceholderText(u".price"_s);
    m_region->setToolTip(RegionTip());
    m_region->setAccessibleName(RegionLabel());
    m_region->setAccessibleDescription(RegionTip());
    regionLabel->setBuddy(m_region);
    inner->addWidget(regionLabel, 0, 0);
    inner->addWidget(m_region, 0, 1, 1, 2);

    auto *numberLabel = new QLabel(NumberLabel(), m_conditions);
    m_numberOp = new QComboBox(m_conditions);
    m_numberOp->addItem(NumberNoneText());
    // Combo index k+1 stands for NumberOps[k] and index 0 for no comparison; conditionsInput and
    // showConditions both rely on this mapping.
    for (const NumberOp op : NumberOps)
        m_numberOp->addItem(NumberOpSign(op));
    m_numberOp->setAccessibleName(NumberLabel());
    m_numberOp->view()->setAccessibleName(NumberLabel()); // its list of choices, when open
    numberLabel->setBuddy(m_numberOp);
    m_numberValue = new QLineEdit(m_conditions);
    m_numberValue->setAccessibleName(NumberValueLabel());
    m_numberValue->setToolTip(NumberValueLabel());
    m_numberValue->setEnabled(false);
    // The value box can be edited only while a comparison is chosen; it starts disabled to match
    // index 0.
    connect(m_numberOp, &QComboBox::currentIndexChanged, m_numberValue, [this](int index) { m_numberValue->setEnabled(index > 0); });
    inner->addWidget(numberLabel, 1, 0);
    inner->addWidget(m_numberOp, 1, 1);
    inner->addWidget(m_numberValue, 1, 2);

    auto *timingLabel = new QLabel(TimingLabel(), m_conditions);
    m_timing = new QComboBox(m_conditions);
    // The combo index is cast straight to AlertTiming and back, so the item order must follow that
    // enum's order.
    for (int k = 0; k < 3; ++k)
        m_timing->addItem(TimingText(k));
    m_timing->setAccessibleName(TimingLabel());
    m_timing->view()->setAccessibleName(TimingLabel());
    timingLabel->setBuddy(m_timing);
    inner->addWidget(timingLabel, 2, 0);
    inner->addWidget(m_timing, 2, 1, 1, 2);

    m_ignoreCase = new QCheckBox(IgnoreCaseText(), m_conditions);
    m_ignoreCase->setAccessibleName(IgnoreCaseText());
    inner->addWidget(m_ignoreCase, 3, 1, 1, 2);

    grid->addWidget(m_conditions, row, 0, 1, 3);
}

std::optional<RowConditions> EntryEditor::conditionsInput(QString *problem) const
{
    RowConditions c;
    c.region = m_region->text().trimmed();
    if (!c.region.isEmpty()) {
        std::string bad;
        if (!PageRegion::Parse(c.region.toStdString(), &bad)) {
            *problem = BadRegionText(bad.empty() ? c.region : QString::fromStdString(bad).trimmed());
            return std::nullopt;
        }
    }
    const int op = m_numberOp->currentIndex();
    if (op > 0) {
        NumberCondition sample{NumberOps[op - 1], 0};
        // A sample with value 0 is rendered and its final character dropped, which leaves the sign
        // exactly as ParseNumberCondition expects it; the typed value is appended, so the parser
        // reads the same form it writes.
        const QString sign = NumberConditionText(sample).chopped(1); // the sign without the 0
        const std::optional<NumberCondition> number = ParseNumberCondition(sign + m_numberValue->text());
        if (!number) {
            *problem = BadNumberText(m_numberValue->text());
            return std::nullopt;
        }
        // On failure nothing is filled into the result: problem is set and nullopt returned.
        c.number = *number;
    }
    c.when = AlertTiming(m_timing->currentIndex());
    c.ignoreCase = m_ignoreCase->isChecked();
    return c;
}

void EntryEditor::showConditions(const RowConditions &c)
{
    m_region->setText(c.region);
    int op = 0;
    // An operation that is not in NumberOps leaves index 0, which shows no comparison and an empty
    // value.
    for (int k = 0; k < int(std::size(NumberOps)); ++k) {
        if (NumberOps[k] == c.number.op)
            op = k + 1;
    }
    m_numberOp->setCurrentIndex(op);
    m_numberValue->setText(op > 0 ? NumberValueText(c.number.value) : QString());
    m_timing->setCurrentIndex(int(c.when));
    m_ignoreCase->setChecked(c.ignoreCase);
}

void EntryEditor::fill()
{
    // In Add mode the fields keep their defaults: the sample address and the keyword hint.
    if (m_owner.mode() != EditorMode::Modify)
        return;
    m_confirm->setText(UserText::tr("修改"));
    const int row = m_owner.currentRow();
    // A row that no longer exists still gets the modify caption but keeps the default fields.
    if (!m_list->isValidPosition(row))
        return;
    const EditorFill fill = FillFromRow(m_list->entry(row));
    m_monitor->setChecked(fill.monitor);
    m_address->setText(fill.address);
    m_popup->setChecked(fill.popup);
    m_sound->setChecked(fill.sound);
    m_sms->setChecked(fill.sms);
    // Unchecked when the owner gives no readsInBrowser callback.
    m_script->setChecked(m_owner.readsInBrowser && m_owner.readsInBrowser(fill.address));
    if (m_owner.conditions)
        showConditions(m_owner.conditions(fill.address));
    // A row without keyword lines keeps the hint text in the box.
    if (!fill.keywordLines.isEmpty())
        m_keywords->setPlainText(fill.keywordLines.join(u'\n'));
}

void EntryEditor::confirm()
{
    // The raw text keeps every line break the box holds, its own separators included.
    EditorInput input{m_monitor->isChecked(), m_popup->isChecked(), m_sound->isChecked(),
                      m_sms->isChecked(), m_address->text(), m_keywords->document()->toRawText()};
    QString problem;
    const std::optional<RowConditions> conditions = conditionsInput(&problem);
    // Any problem leaves the dialog open with the input intact, and nothing is written.
    if (!conditions) {
        ShowMessage(this, problem);
        return;
    }
    // A row that compares a number may do without keywords: the box left empty, or with its hint.
    if (conditions->number.isSet()) {
        input.keywordsOptional = true;
        // Only an exact match with the hint counts as untouched; any edit to the hint is kept as
        // keywords.
        if (input.keywords == KeywordsHint())
            input.keywords.clear();
    }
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
        // Read before the rewrite so the owner can move or clear the mark and the conditions under
        // the former address.
        formerUrl = m_list->cell(position, CellUrl);
        RewriteRow(*m_list, position, *entry);
    }
    // The mark follows the row's address, kept apart from set.ini.
    // A new row leaves an address that other rows have marked as it is, unless it marks it.
    QString markProblem;
    // The address is read back from the list after writing, so the mark is keyed by the stored
    // cell rather than the raw typed text. In Modify mode the call happens even when unchecked, so
    // an existing mark can be cleared.
    if (m_owner.setReadsInBrowser && (!formerUrl.isEmpty() || m_script->isChecked()))
        markProblem = m_owner.setReadsInBrowser(m_list->cell(position, CellUrl), m_script->isChecked(), formerUrl);
    // So do the conditions.
    if (m_owner.setConditions && (!formerUrl.isEmpty() || !conditions->isDefault())) {
        const QString problem = m_owner.setConditions(m_list->cell(position, CellUrl), *conditions, formerUrl);
        // When both calls report a problem, only the first one is shown.
        if (markProblem.isEmpty())
            markProblem = problem;
    }
    emit rowWritten(position);
    // Accepting closes the dialog, so the problem message is parented to the dialog's parent
    // widget.
    accept();
    if (!markProblem.isEmpty())
        ShowMessage(parentWidget(), markProblem);
}

void EntryEditor::done(int result)
{
    QDialog::done(result);
    // Runs on accept and on reject alike, so the next time the editor opens it is in Add mode
    // unless the owner sets Modify again.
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
    // The event is never consumed here, so the focus change goes ahead normally.
    return QDialog::eventFilter(watched, event);
}
