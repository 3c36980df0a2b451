// The program's version, as --version prints it after the name: the project
// version and, when built from a git checkout, the checkout's description
// ("0.1.0 (git 118cada-dirty)"). The build writes its definition.
#pragma once

extern const char programVersion[];
