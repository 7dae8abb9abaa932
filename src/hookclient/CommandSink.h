#pragma once

#include "hookclient/ShellWord.h"

namespace tt::hook {

// Where the reading of one program's words (WriteCommands) hands what it finds.
class CommandSink
{
public:
    virtual ~CommandSink() = default;
    // The program writes (creates, changes or removes) this file.
    virtual void written(const ShellWord &path) = 0;
    // Whether the path names a folder now; false when that cannot be known.
    virtual bool isFolder(const ShellWord &path) = 0;
    // cd: the commands after it run there; nullptr when where cannot be known.
    virtual void changeFolder(const ShellWord *folder) = 0;
    // A shell started with a script of its own ("bash -c SCRIPT").
    virtual void script(const ShellWord &script) = 0;
    // For the release after the command: a destination that may have become a folder meanwhile
    // counts both ways.
    virtual bool releasing() const = 0;
};

} // namespace tt::hook
