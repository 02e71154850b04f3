/*
 * Builds the modeless login dialog and keeps it in step with the login store. The constructor lays
 * out a state label, a two-column site list and three buttons. It ties refresh to changes of the
 * cookie store, to the login window opening or closing, and to the end of a forgetting. refresh
 * rebuilds the list from the store and ends in updateButtons, which alone decides whether the two
 * forget buttons are enabled. Both forget commands go through LoginControl::forget; forgetAll
 * passes an empty name.
 */
#include "gui/login_info_dialog.h"

#include "app/login_control.h"
#include "app/user_texts.h"
#include "gui/message_box.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

LoginInfoDialog::LoginInfoDialog(LoginControl *logins, QWidget *parent)
    : QDialog(parent)
    , m_logins(logins)
{
    setWindowTitle(LoginInfoTitle());
    setModal(false);
    auto *column = new QVBoxLayout(this);
    m_state = new QLabel(this);
    m_state->setWordWrap(true);
    column->addWidget(m_state);
    m_sites = new QTreeWidget(this);
    m_sites->setColumnCount(2);
    m_sites->setHeaderLabels({LoginSiteColumnText(), LoginExpiryColumnText()});
    m_sites->setRootIsDecorated(false);
    m_sites->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sites->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_sites->setAccessibleName(LoginMenuText());
    m_state->setBuddy(m_sites);
    column->addWidget(m_sites, 1);

    auto *buttons = new QHBoxLayout;
    m_forget = new QPushButton(LoginForgetText(), this);
    m_forgetAll = new QPushButton(LoginForgetAllText(), this);
    m_close = new QPushButton(LoginCloseText(), this);
    // Each button's accessible name is its own caption.
    for (QPushButton *button : {m_forget, m_forgetAll, m_close})
        button->setAccessibleName(button->text());
    buttons->addWidget(m_forget);
    buttons->addWidget(m_forgetAll);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    column->addLayout(buttons);
    resize(460, 280);

    connect(m_forget, &QPushButton::clicked, this, &LoginInfoDialog::forgetSelected);
    connect(m_forgetAll, &QPushButton::clicked, this, [this] {
        // The answer arrives through the callback; only a yes forgets all sites.
        AskYesNo(this, LoginForgetAllQuestion(), LoginInfoTitle(), false, [this](bool yes) {
            if (yes)
                forgetAll();
        });
    });
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
    connect(m_sites, &QTreeWidget::itemSelectionChanged, this, &LoginInfoDialog::updateButtons);
    connect(logins->cookies(), &LoginCookies::changed, this, &LoginInfoDialog::refresh);
    connect(logins, &LoginControl::windowOpenChanged, this, &LoginInfoDialog::refresh);
    // forgetFinished carries a problem text; an empty text means there is nothing to report,
    // otherwise it is shown after the list has been rebuilt.
    connect(logins, &LoginControl::forgetFinished, this, [this](const QString &problem) {
        refresh();
        if (!problem.isEmpty())
            ShowMessage(this, problem);
    });
    refresh();
}

void LoginInfoDialog::refresh()
{
    // The store may have been changed by another program since: the list shows the file.
    m_logins->cookies()->reloadIfChanged();
    // clear() deletes the items, so the selection is kept by site name. After the rebuild the item
    // with that name becomes current again; if the site is gone, no item is current and Forget is
    // disabled.
    const QString selected = m_sites->currentItem() ? m_sites->currentItem()->text(0) : QString();
    m_sites->clear();
    const QList<LoginSite> sites = m_logins->cookies()->sites();
    const QLocale locale;
    for (const LoginSite &site : sites) {
        // A login without a valid expiry shows a session text instead of a date; dates are shown
        // in local time in the locale's short format.
        const QString expiry = site.expires.isValid() ? locale.toString(site.expires.toLocalTime(), QLocale::ShortFormat)
                                                      : LoginSessionExpiryText();
        auto *item = new QTreeWidgetItem(m_sites, {site.site, expiry});
        if (site.site == selected)
            m_sites->setCurrentItem(item);
    }
    // An open login window takes precedence over the site count in the state text.
    if (m_logins->isWindowOpen())
        m_state->setText(LoginWindowOpenText());
    else
        m_state->setText(sites.isEmpty() ? LoginNoSitesText() : LoginSitesHeadText());
    updateButtons();
}

void LoginInfoDialog::updateButtons()
{
    // The profile is the login window's while it is open; a forgetting runs one at a time.
    const bool free = !m_logins->isWindowOpen() && !m_logins->isForgetting();
    // Forget needs a current item; Forget all needs at least one row.
    m_forget->setEnabled(free && m_sites->currentItem() != nullptr);
    m_forgetAll->setEnabled(free && m_sites->topLevelItemCount() > 0);
}

void LoginInfoDialog::forgetSelected()
{
    if (!m_sites->currentItem())
        return;
    m_logins->forget(m_sites->currentItem()->text(0));
    // The list is refreshed at once and again when forgetFinished arrives.
    refresh();
}

void LoginInfoDialog::forgetAll()
{
    m_logins->forget({});
    refresh();
}
