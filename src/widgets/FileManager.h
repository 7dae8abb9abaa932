#pragma once

#include <QString>

namespace tt {

// "Show in file manager" and "open folder": the desktop's file manager, or a double in tests.
// Both return at once; results are ignored.
class FileManager
{
public:
    virtual ~FileManager() = default;
    // Shows the file selected in its folder (FileManager1 ShowItems), else opens its folder.
    virtual void reveal(const QString &path) = 0;
    // Opens a folder; a folder that does not exist is not opened.
    virtual void openFolder(const QString &path) = 0;

    static FileManager &current();
    static void setCurrent(FileManager *fileManager);
};

} // namespace tt
