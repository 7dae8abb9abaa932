#include "widgets/Symbol.h"

#include "agents/AgentKind.h"
#include "server/TrelvoPhase.h"
#include "widgets/PhaseStyle.h"
#include "widgets/Theme.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>

namespace tt {
namespace {

// Dotted literals that name files, keys or services rather than symbols.
bool looksLikeAnotherName(const QString &literal)
{
    static const QSet<QString> extensions{
        QStringLiteral("json"),    QStringLiteral("jsonc"), QStringLiteral("png"),  QStringLiteral("gif"),
        QStringLiteral("txt"),     QStringLiteral("lock"),  QStringLiteral("sh"),   QStringLiteral("py"),
        QStringLiteral("md"),      QStringLiteral("toml"),  QStringLiteral("ini"),  QStringLiteral("conf"),
        QStringLiteral("log"),     QStringLiteral("svg"),   QStringLiteral("ts"),   QStringLiteral("qm"),
        QStringLiteral("http"),    QStringLiteral("js"),    QStringLiteral("yaml"), QStringLiteral("desktop"),
        QStringLiteral("servers"), QStringLiteral("sock"),  QStringLiteral("tmp"),  QStringLiteral("bak"),
        QStringLiteral("journal")};
    static const QSet<QString> prefixes{QStringLiteral("org"), QStringLiteral("com"), QStringLiteral("io"),
                                        QStringLiteral("net"), QStringLiteral("mcp")};
    const QStringList parts = literal.split(u'.');
    return extensions.contains(parts.last()) || prefixes.contains(parts.first()) || parts.first().isEmpty() ||
           parts.first().front().isDigit();
}

// Every string literal in the sources that is used as a symbol name: dotted lower-case names
// anywhere, and single words on lines that hand a symbol over.
QSet<QString> symbolNamesInSources()
{
    static const QRegularExpression dotted(QStringLiteral(R"re("([a-z][a-z0-9]*(?:\.[a-z0-9]+)+)")re"));
    static const QRegularExpression word(QStringLiteral(R"re((?<!L\()(?<!tr\()"([a-z][a-z0-9]*)")re"));
    static const QRegularExpression handsOverSymbol(
        QStringLiteral(R"(Symbol::|[sS]ymbol\s*[,=(:]|fallback|systemImage|SymbolView|LogoView\s*\()"));
    QSet<QString> names;
    QDirIterator files(QStringLiteral(TT_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            for (const auto &match : dotted.globalMatch(line)) {
                if (!looksLikeAnotherName(match.captured(1)))
                    names.insert(match.captured(1));
            }
            if (!handsOverSymbol.match(line).hasMatch())
                continue;
            for (const auto &match : word.globalMatch(line)) {
                const QString name = match.captured(1);
                if (!QSet<QString>{QStringLiteral("symbol"), QStringLiteral("fallback")}.contains(name))
                    names.insert(name);
            }
        }
    }
    return names;
}

TEST(SymbolTest, EveryNameInTheSourcesIsInTheTable)
{
    const QSet<QString> used = symbolNamesInSources();
    ASSERT_FALSE(used.isEmpty());
    QStringList missing;
    for (const QString &name : used) {
        if (!Symbol::has(name))
            missing << name;
    }
    missing.sort();
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u' ').toStdString();
}

TEST(SymbolTest, AgentKindsAndPhasesResolve)
{
    for (AgentKind kind : allAgentKinds)
        EXPECT_TRUE(Symbol::has(symbol(kind))) << symbol(kind).toStdString();
    for (TrelvoPhase phase : {TrelvoPhase::idle, TrelvoPhase::armed, TrelvoPhase::queuing, TrelvoPhase::tripped})
        EXPECT_TRUE(Symbol::has(phaseSymbol(phase)));
    EXPECT_FALSE(Symbol::has(QStringLiteral("no.such.symbol")));
}

TEST(SymbolTest, EveryGlyphIsInTheIconFont)
{
    Theme::registerFonts();
    QFont font(Symbol::fontFamily());
    font.setPixelSize(24);
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_TRUE(raw.isValid());
    ASSERT_EQ(raw.familyName(), Symbol::fontFamily());
    const QStringList names = Symbol::names();
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size()) << "a name is listed twice";
    int letters = 0;
    for (const QString &name : names) {
        const auto codePoint = Symbol::codePoint(name);
        if (!codePoint) {
            ++letters;
            continue;
        }
        EXPECT_TRUE(raw.supportsCharacter(QChar(*codePoint))) << name.toStdString();
    }
    EXPECT_EQ(letters, 3); // q.circle, d.circle, q.square
}

TEST(SymbolTest, PixmapsHaveTheAskedSizeAndRatio)
{
    const QPixmap pixmap = Symbol::pixmap(QStringLiteral("lock.fill"), Qt::blue, 18, 1.5);
    EXPECT_EQ(pixmap.size(), QSize(27, 27));
    EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), 1.5);
    const QIcon icon = Symbol::icon(QStringLiteral("q.circle"), Qt::black, 16);
    EXPECT_FALSE(icon.isNull());
}

} // namespace
} // namespace tt
