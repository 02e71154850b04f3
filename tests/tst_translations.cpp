// The English texts: every text the user can see has its English form in translations/tervane_en.ts,
// no Chinese text slips past the translation, and the language chosen is kept in tervane.ini.
#include "app/language.h"
#include "app/own_settings.h"
#include "app/user_texts.h"
#include "engine/fetch_failure.h"
#include "engine/watch_list.h"

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace {

// Every path these tests read is built from the source root the build passes in; EnglishTs is the
// kept .ts file that the texts found in the sources are checked against.
const QString SourceRoot = QStringLiteral(TERVANE_SOURCE_ROOT);
const QString EnglishTs = SourceRoot + u"/translations/tervane_en.ts"_s;
// The folders whose texts the user sees. The command line (program/) speaks English of its own.
const QStringList TextFolders = {u"engine"_s, u"notify"_s, u"editing"_s, u"app"_s, u"extras"_s, u"gui"_s};

// The first range holds CJK punctuation, kana and the unified ideographs, the second the
// full-width forms, so '，' (U+FF0C) counts and Latin letters do not. A QChar is one UTF-16 unit,
// so characters beyond the BMP arrive as surrogates and are not counted.
bool isChinese(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x3000 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF);
}

// An empty text holds no Chinese.
bool hasChinese(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), isChinese);
}

// One <message> of a .ts file; finished is true only when its <translation> carries no type
// attribute.
struct Message
{
    QString source;
    QString comment; // tells apart the same words meant two ways
    QString translation;
    bool finished = false;
    QString where; // file:line, when the file says
};

// The text of the element the reader is at, with the bytes lupdate writes as <byte value="xd"/>.
QString elementText(QXmlStreamReader &xml)
{
    // Depth starts at 1 for the element the reader stands on and drops to 0 at that element's end
    // tag, so nested <byte/> elements are read without leaving it.
    QString text;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        xml.readNext();
        if (xml.isCharacters()) {
            text += xml.text();
        } else if (xml.isStartElement()) {
            ++depth;
            if (xml.name() == u"byte"_s) {
                const QString value = xml.attributes().value(u"value"_s).toString();
                // A value of "xd" drops the x and is read in base 16, giving U+000D; "13" is read
                // in base 10 and gives the same character.
                text += QChar(char16_t(value.mid(value.startsWith(u'x') ? 1 : 0).toUShort(nullptr, value.startsWith(u'x') ? 16 : 10)));
            }
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
    return text;
}

// The messages of a .ts file, by source text.
QMap<QString, Message> readTs(const QString &path, QString *problem)
{
    // On an open failure, problem is set and the map comes back empty. On an XML error, problem is
    // set but the messages read so far are still returned. problem is written only on failure, so
    // callers must pass it in empty.
    QFile file(path);
    QMap<QString, Message> messages;
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = file.errorString();
        return messages;
    }
    QXmlStreamReader xml(&file);
    Message current;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"message"_s) {
            // Each <message> starts from a blank Message, so nothing of the previous one carries
            // over.
            current = {};
        } else if (xml.isStartElement() && xml.name() == u"location"_s) {
            // Only the first <location> is kept when lupdate lists several.
            if (current.where.isEmpty())
                current.where = xml.attributes().value(u"filename"_s).toString() + u':'
                                + xml.attributes().value(u"line"_s).toString();
        } else if (xml.isStartElement() && xml.name() == u"source"_s) {
            current.source = elementText(xml);
        } else if (xml.isStartElement() && xml.name() == u"comment"_s) {
            current.comment = elementText(xml);
        } else if (xml.isStartElement() && xml.name() == u"translation"_s) {
            const QString type = xml.attributes().value(u"type"_s).toString();
            // lupdate marks open work with type="unfinished" (and dropped texts with other types),
            // so only an absent type counts as done.
            current.finished = type.isEmpty();
            current.translation = elementText(xml);
        } else if (xml.isEndElement() && xml.name() == u"message"_s) {
            // The key is the source, or "source | comment" when a comment tells identical words
            // apart; a later message with the same key replaces the earlier one.
            // everyUserTextHasEnglish builds the same key to look messages up.
            messages.insert(current.comment.isEmpty() ? current.source : current.source + u" | "_s + current.comment,
                            current);
        }
    }
    if (xml.hasError())
        *problem = xml.errorString();
    return messages;
}

struct Literal
{
    QString text;
    // before is what noChineseTextOutsideTheTranslation matches against to see whether a literal
    // is an argument of UserText::tr.
    QString before; // the code just before it, blanks squeezed
    int line = 0;
};

// The string literals of a C++ source, comments skipped.
QList<Literal> literalsOf(const QString &code)
{
    // This is a single pass with a small scanner: comments and character literals are skipped,
    // string literals are recorded with their line, and newlines inside any of them still advance
    // the line count.
    QList<Literal> literals;
    int line = 1;
    const qsizetype n = code.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = code.at(i);
        if (c == u'\n') {
            ++line;
        } else if (c == u'/' && i + 1 < n && code.at(i + 1) == u'/') {
            while (i < n && code.at(i) != u'\n')
                ++i;
            --i;
        } else if (c == u'/' && i + 1 < n && code.at(i + 1) == u'*') {
            const qsizetype end = code.indexOf(u"*/"_s, i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            // A block comment is skipped whole, but its newlines are added so later literals keep
            // the right line; an unclosed comment runs to the end.
            line += int(QStringView(code).mid(i, stop - i).count(u'\n'));
            i = stop - 1;
        } else if (c == u'\'') {
            // A character literal is skipped so that '"' does not open a string; a backslash skips
            // two characters, so '\'' ends at its true closing quote.
            ++i;
            while (i < n && code.at(i) != u'\'' && code.at(i) != u'\n')
                i += code.at(i) == u'\\' ? 2 : 1;
        } else if (c == u'"') {
            // Any raw prefix (R, u8R, LR) ends in R just before the quote.
            const bool raw = i > 0 && code.at(i - 1) == u'R';
            Literal literal;
            literal.line = line;
            // This takes up to 80 characters before the quote: at i = 30 it is mid(0, 30), at i =
            // 500 it is mid(420, 80). simplified trims the ends and squeezes inner blanks, so
            // "UserText::tr(\n    " becomes "UserText::tr(".
            literal.before = code.mid(std::max<qsizetype>(0, i - 80), std::min<qsizetype>(80, i)).simplified();
            if (raw) {
                const qsizetype open = code.indexOf(u'(', i);
                // For R"x(a)x" the delimiter is "x", so close is )x" and the text is a.
                const QString close = u')' + code.mid(i + 1, open - i - 1) + u'"';
                const qsizetype end = code.indexOf(close, open);
                const qsizetype stop = end < 0 ? n : end;
                literal.text = code.mid(open + 1, stop - open - 1);
                line += int(literal.text.count(u'\n'));
                i = stop + close.size() - 1;
            } else {
                qsizetype j = i + 1;
                while (j < n && code.at(j) != u'"' && code.at(j) != u'\n')
                    j += code.at(j) == u'\\' ? 2 : 1;
                literal.text = code.mid(i + 1, j - i - 1);
                // i rests on the closing quote (or the newline), and the loop's ++i moves past it.
                i = j;
            }
            literals.append(literal);
        }
    }
    return literals;
}

// Chinese words the program keeps as they are in every language: what set.ini stores in the
// list's cells, the result the command line prints for a page it cannot read, the names of files
// in the program's folder, font names, and the language menu, which both readers must find.
const QStringList KeptWords = {
    u"是"_s, u"否"_s, u"监控中"_s, u"停止"_s, u"超时"_s,
    u"军号.mp3"_s, u"帮助.txt"_s, u"/帮助.txt"_s, u"/Tervane最新版.rar"_s,
    u"楷体_GB2312"_s, u"宋体"_s,
    u"语言 / Language"_s, u"中文"_s,
};
// Command-line sentences written in English that quote a stored word, and the example of a set.ini
// row and the faults of its rows that the command line shows.
const QStringList CommandLineFiles = {u"app/headless_pass.cpp"_s, u"app/watch_rows_check.h"_s,
                                      u"app/watch_rows_check.cpp"_s};

} // namespace

// Qt Test runs these slots in the order declared. englishTexts_data and storedWordsStayChinese
// switch to English and back, so each later test starts in Chinese.
class TestTranslations : public QObject
{
    Q_OBJECT
private slots:
    void everyUserTextHasEnglish();
    void noChineseTextOutsideTheTranslation();
    void englishFormsHoldNoChinese();
    void englishTexts_data();
    void englishTexts();
    void storedWordsStayChinese();
    void languageKeptInSettingsFile();
    void languageCodes_data();
    void languageCodes();
};

// lupdate, as a translator runs it, finds every text of the sources; each must have its finished
// English form in the .ts file kept with the sources.
void TestTranslations::everyUserTextHasEnglish()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString found = dir.filePath(u"found.ts"_s);
    QProcess lupdate;
    lupdate.setWorkingDirectory(SourceRoot);
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    // lupdate writes each location's file relative to the .ts file it writes, with absolute line
    // numbers; -no-obsolete keeps only texts the sources still hold.
    QStringList arguments = {u"-locations"_s, u"absolute"_s, u"-no-obsolete"_s, u"-source-language"_s, u"zh_CN"_s,
                             u"-target-language"_s, u"en"_s};
    arguments += TextFolders;
    // program/ is read too, so any text it passes through tr still needs English, even though the
    // stray-Chinese check leaves it out.
    arguments += u"program"_s;
    arguments += {u"-ts"_s, found};
    lupdate.start(QStringLiteral(TERVANE_LUPDATE), arguments);
    QVERIFY2(lupdate.waitForFinished(120000), "lupdate did not end");
    // Merged channels put lupdate's own messages into the failure text.
    QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0, lupdate.readAll().constData());

    QString problem;
    const QMap<QString, Message> inSources = readTs(found, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QMap<QString, Message> english = readTs(EnglishTs, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(EnglishTs + u": "_s + problem));
    // This keeps an empty or misread result from passing with nothing to check.
    QVERIFY(inSources.size() > 200); // the sources were read

    QStringList untranslated;
    for (const Message &message : inSources) {
        const auto it = english.constFind(message.comment.isEmpty() ? message.source
                                                                    : message.source + u" | "_s + message.comment);
        // A text counts as untranslated when it is missing from the kept file, not finished there,
        // or finished with an empty translation.
        if (it == english.cend() || !it->finished || it->translation.isEmpty())
            untranslated.append(u"  \"%1\" (%2)"_s.arg(message.source,
                                                        QDir(SourceRoot).relativeFilePath(dir.filePath(message.where))));
    }
    QVERIFY2(untranslated.isEmpty(),
             qPrintable(u"User texts without English (add each to translations/tervane_en.ts, e.g. by running "
                        u"the update_translations target and filling in the translation):\n"_s
                        + untranslated.join(u'\n')));
}

// A Chinese text written without UserText::tr would show in Chinese in the English window.
void TestTranslations::noChineseTextOutsideTheTranslation()
{
    QStringList stray;
    int sources = 0;
    for (const QString &folder : TextFolders) {
        QDirIterator it(SourceRoot + u'/' + folder, {u"*.cpp"_s, u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The root and its slash are dropped so the path can be compared with
            // CommandLineFiles, e.g. "app/headless_pass.cpp".
            const QString relative = path.mid(SourceRoot.size() + 1);
            if (CommandLineFiles.contains(relative))
                continue;
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            ++sources;
            for (const Literal &literal : literalsOf(QString::fromUtf8(file.readAll()))) {
                // A kept word must be the whole literal; a literal that merely contains one is
                // still checked.
                if (!hasChinese(literal.text) || KeptWords.contains(literal.text))
                    continue;
                // Only a literal that is the first argument of UserText::tr or of
                // QT_TRANSLATE_NOOP with context "UserText" passes. A u or R prefix sits at the
                // end of before, so a prefixed Chinese literal passes only as a kept word.
                if (literal.before.endsWith(u"UserText::tr("_s)
                    || literal.before.endsWith(u"QT_TRANSLATE_NOOP(\"UserText\","_s)
                    || literal.before.endsWith(u"QT_TRANSLATE_NOOP(\"UserText\", "_s))
                    continue;
                stray.append(u"  %1:%2: \"%3\""_s.arg(relative).arg(literal.line).arg(literal.text));
            }
        }
    }
    // Like the lupdate count, this shows the folders were really walked.
    QVERIFY(sources > 50);
    QVERIFY2(stray.isEmpty(), qPrintable(u"Chinese texts not written as UserText::tr(\"…\") (or, when set.ini or a "
                                         u"file name keeps them, not among the kept words of this test):\n"_s
                                         + stray.join(u'\n')));
}

void TestTranslations::englishFormsHoldNoChinese()
{
    QString problem;
    const QMap<QString, Message> english = readTs(EnglishTs, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(!english.isEmpty());
    QStringList chinese;
    for (const Message &message : english) {
        // Unfinished translations are checked as well, since every translation in the file is
        // examined.
        if (hasChinese(message.translation))
            chinese.append(u"  \"%1\" -> \"%2\""_s.arg(message.source, message.translation));
    }
    QVERIFY2(chinese.isEmpty(), qPrintable(u"English forms with Chinese in them:\n"_s + chinese.join(u'\n')));
}

void TestTranslations::englishTexts_data()
{
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("expected");
    // The same calls run once per language, so row i pairs a text's Chinese form with its English
    // form.
    const auto texts = [] {
        return QStringList{
            RefreshPeriodZeroText(),
            HitMailSubject(),
            HitMailBody(u"http://127.0.0.1/a"_s, u"tea "_s),
            PushFailedEntryHead(PushChannel::DingTalk, PushOutcome{}),
            ProgramStartedEntry(),
            WatchList::headerText(CellSms),
            FailureWords({FetchFailureKind::HttpStatus, 503}),
            StoredWordText(u"监控中"_s),
            NotifyDialogTitle(),
            YesButtonText(),
        };
    };
    const QStringList chinese = texts();
    QVERIFY(UseLanguage(Language::English));
    const QStringList english = texts();
    // Chinese is set back before any comparison can fail, so the later tests start in Chinese.
    QVERIFY(UseLanguage(Language::Chinese));
    const QStringList expected = {
        u"The refresh period must not be 0"_s,
        u"Tervane alert"_s,
        u"Attention: a keyword appeared on a page you monitor! Page address: http://127.0.0.1/a Keywords found: tea "_s,
        u"Push failed: DingTalk\r\nReason: the message was not sent\r\n"_s,
        u"Program started\r\n"_s,
        u"SMS"_s,
        u"the server answered with error HTTP 503"_s,
        u"Monitoring"_s,
        u"Tervane - Notifications"_s,
        u"&Yes"_s,
    };
    // This guards the loop below, which indexes chinese and english by expected's positions.
    QCOMPARE(english.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        QTest::addRow("text %d", int(i)) << chinese.at(i) << english.at(i) << expected.at(i);
}

void TestTranslations::englishTexts()
{
    QFETCH(QString, chinese);
    QFETCH(QString, english);
    QFETCH(QString, expected);
    // Each text produced before the switch must hold Chinese.
    QVERIFY2(hasChinese(chinese), qPrintable(chinese)); // Chinese stays the default
    QCOMPARE(english, expected);
}

// set.ini's cells and the command line's result keep their Chinese words in English too.
void TestTranslations::storedWordsStayChinese()
{
    QVERIFY(UseLanguage(Language::English));
    QCOMPARE(CurrentLanguage(), Language::English);
    // Under English a stored word is shown translated ("是" shows as "Yes"), while text that is not
    // a stored word comes back unchanged.
    const QString shown = StoredWordText(u"是"_s);
    const QString other = StoredWordText(u"some text"_s);
    QVERIFY(UseLanguage(Language::Chinese));
    QCOMPARE(CurrentLanguage(), Language::Chinese);
    QCOMPARE(shown, u"Yes"_s);
    QCOMPARE(other, u"some text"_s);
    // Back in Chinese, the stored word is returned as it is.
    QCOMPARE(StoredWordText(u"是"_s), u"是"_s);
}

void TestTranslations::languageKeptInSettingsFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // With no settings file at all, the language read is Chinese.
    QCOMPARE(ReadLanguage(dir.path()), Language::Chinese); // no file: Chinese
    {
        QFile file(OwnSettingsPath(dir.path()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Lines the user already has, a comment among them, must survive a save.
        file.write("; my notes\n[ntfy]\ntopic=alerts\n");
    }
    // An empty string means the save succeeded.
    QCOMPARE(SaveLanguage(dir.path(), Language::English), QString());
    QCOMPARE(ReadLanguage(dir.path()), Language::English);
    QFile file(OwnSettingsPath(dir.path()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY2(text.contains("; my notes\n[ntfy]\ntopic=alerts\n"), text.constData());
    // The language goes under [general] with its code, here language=en.
    QVERIFY2(text.contains("[general]\nlanguage=en\n"), text.constData());
    file.close();
    QCOMPARE(SaveLanguage(dir.path(), Language::Chinese), QString());
    QCOMPARE(ReadLanguage(dir.path()), Language::Chinese);
}

void TestTranslations::languageCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("language"); // -1: not understood
    QTest::newRow("en") << u"en"_s << int(Language::English);
    QTest::newRow("zh") << u"zh"_s << int(Language::Chinese);
    // Codes are matched exactly, so the upper-case "EN" is not understood.
    QTest::newRow("EN") << u"EN"_s << -1;
    QTest::newRow("fr") << u"fr"_s << -1;
    QTest::newRow("empty") << QString() << -1;
}

void TestTranslations::languageCodes()
{
    QFETCH(QString, code);
    QFETCH(int, language);
    const std::optional<Language> read = LanguageOfCode(code);
    QCOMPARE(read ? int(*read) : -1, language);
    // Every understood code must come back unchanged from LanguageCode.
    if (read)
        QCOMPARE(LanguageCode(*read), code);
}

// The test needs only a QCoreApplication, with no windows.
QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
