#pragma once

#include "hookclient/CommandSink.h"
#include "hookclient/ShellWord.h"

#include <span>

namespace tt::hook {

// What one program of a shell command plainly writes, read from its words (its name first, the
// variables set for it already left out); its redirections are the parser's. The programs known
// are tee, sed -i, perl -i, cp, mv, install, rm, truncate, touch and dd, also behind sudo, env,
// command, builtin, exec, nohup, nice, time and timeout; cd, pushd and popd move the folder of
// the commands that follow, and bash, sh, dash, zsh and ksh with -c run a script of their own.
// Anything else writes nothing that can be told from its words.
void findWrites(std::span<const ShellWord> words, CommandSink &sink);

} // namespace tt::hook
