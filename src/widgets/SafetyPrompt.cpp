#include "widgets/SafetyPrompt.h"

namespace tt {

const QString &safetyPromptText()
{
    static const QString text = QStringLiteral(
        "## File-lock protocol (TaviTrelvo)\n"
        "Several AI coding agents may be editing this machine's files at the same time.\n"
        "- Before you create, edit, or delete ANY file, call the `acquire_file_lock` tool with the file's absolute "
        "path and wait until it returns GRANTED.\n"
        "- Call `release_file_lock` for that path as soon as you finish writing it. Never hold a lock while "
        "thinking or waiting for the user.\n"
        "- Never edit a file you have not locked.\n"
        "- If a lock call returns TRIPPED (\"Trelvo Deployed\"), stop editing immediately: you may be stuck in an "
        "edit loop. Summarize what you were doing and ask the user to review.");
    return text;
}

} // namespace tt
