/*
 * Builds the program's modeless About dialog, which deletes itself when closed. A header grid
 * holds the small icon, the build time, the version text and the large picture. Below it, in one
 * column, come a rule, the maker, a clickable home-page line, a selectable mail line and a notes
 * group. Clicking the home-page line only emits homePageRequested, so whoever listens decides what
 * to open. The size is fixed at 295 pixels wide and is made taller only when the laid-out content
 * needs it.
 */
#include "gui/about_box.h"

#include "app/user_texts_window.h"
#include "gui/notes_box.h"
#include "gui/program_icon.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

AboutBox::AboutBox(const QString &homePage, const QString &makerMail, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(AboutBoxTitle());
    setObjectName(u"About"_s);
    setModal(false);
    // Closing destroys the dialog, so pointers from homePageLine() and mailLine() must not be used
    // after it closes.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *buildTime = new QLabel(BuildTimeText(), this);
    buildTime->setAlignment(Qt::AlignRight);

    auto *product = new QLabel(ProgramVersionText(), this);
    QFont productFont(u"SimSun"_s);
    productFont.setPointSizeF(14.25);
    product->setFont(productFont);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto *maker = new QLabel(MakerText(), this);
    m_homePage = new QPushButton(HomePageLineText(homePage), this);
    m_homePage->setObjectName(u"homePageLine"_s);
    m_homePage->setFlat(true);
    m_homePage->setCursor(Qt::PointingHandCursor);
    // A flat push button styled as a left-aligned link with no padding or border, so it reads as a
    // line of text but still takes focus and clicks.
    m_homePage->setStyleSheet(u"QPushButton { text-align: left; padding: 0; border: none; color: palette(link); }"_s);
    m_homePage->setToolTip(HomePageLineTip());
    m_homePage->setAccessibleName(HomePageLineName(homePage));
    m_homePage->setAccessibleDescription(HomePageLineTip());
    // Push buttons in a QDialog are auto-default, so without this, Enter pressed anywhere in the
    // dialog would click the home-page line.
    m_homePage->setAutoDefault(false);
    connect(m_homePage, &QPushButton::clicked, this, &AboutBox::homePageRequested);
    m_mail = new QLabel(MakerMailLineText(makerMail), this);
    // The mail address can be selected and copied, but it is not a link.
    m_mail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    QGroupBox *notes = NotesBox(AboutNotes(), 1, this);
    notes->layout()->setContentsMargins(6, 2, 6, 4);

    auto *picture = new QLabel(this);
    picture->setObjectName(u"largePicture"_s);
    picture->setPixmap(ProgramPicture(48));
    picture->setAccessibleName(LargePictureName());
    auto *smallIcon = new QLabel(this);
    smallIcon->setObjectName(u"smallIcon"_s);
    smallIcon->setPixmap(ProgramPicture(20));
    smallIcon->setAccessibleName(SmallPictureName());

    auto *head = new QGridLayout;
    head->setSpacing(0);
    head->addWidget(smallIcon, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    head->addWidget(buildTime, 0, 1, Qt::AlignRight | Qt::AlignTop);
    head->addWidget(product, 1, 0, 1, 2, Qt::AlignLeft | Qt::AlignBottom);
    // The large picture spans both header rows in the last column; the stretch on column 1 pushes
    // the build time and the picture to the right edge.
    head->addWidget(picture, 0, 2, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
    head->setColumnStretch(1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 8);
    layout->setSpacing(2);
    layout->addLayout(head);
    layout->addWidget(line);
    layout->addWidget(maker);
    layout->addWidget(m_homePage);
    layout->addWidget(m_mail);
    layout->addWidget(notes, 1);

    // Its own size, taller only when longer words (another language) need more lines.
    constexpr int width = 295;
    // The layout's height for the fixed width, never below 234: content needing 260 gives 295×260,
    // content needing 200 gives 295×234.
    setFixedSize(width, std::max(234, layout->totalHeightForWidth(width)));
    // This runs after setFixedSize, so rect() already has the final size used to centre the dialog
    // on the primary screen; with no screen the dialog stays where it is.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
