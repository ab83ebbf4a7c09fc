// The -RU option: run the installation's upgrade script from the current directory.
#pragma once

#include <string>

// Install root: the program's directory, without a last "bin"/"BIN" component.
std::string upgrade_root(const std::string &program_path);

// Runs "upgrade.bat <root>" and returns the exit code for the process.
int drv_upgrade();
