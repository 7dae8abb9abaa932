#include "widgets/Clipboard.h"

#include "widgets/SafetyPrompt.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace tt {
namespace {

TEST(ClipboardTest, TheSystemClipboardHoldsExactlyTheTextAsPlainText)
{
    Clipboard::setCurrent(nullptr);
    QClipboard *system = QGuiApplication::clipboard();
    auto *rich = new QMimeData;
    rich->setHtml(QStringLiteral("<b>old</b>"));
    rich->setText(QStringLiteral("old"));
    system->setMimeData(rich, QClipboard::Clipboard);

    Clipboard::current().setText(safetyPromptText());
    const QMimeData *now = system->mimeData(QClipboard::Clipboard);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->text(), safetyPromptText());
    EXPECT_FALSE(now->hasHtml()) << "the earlier content must be gone";
}

TEST(ClipboardTest, ADoubleReplacesItUntilCleared)
{
    struct Recorder final : Clipboard {
        void setText(const QString &text) override { last = text; }
        QString last;
    } recorder;
    Clipboard::setCurrent(&recorder);
    Clipboard::current().setText(QStringLiteral("to the double"));
    Clipboard::setCurrent(nullptr);
    EXPECT_EQ(recorder.last, QStringLiteral("to the double"));
    EXPECT_NE(&Clipboard::current(), &recorder);
}

} // namespace
} // namespace tt
