// The run's own temporary directory. Every run that puts temporaries into the temporary
// directory makes a fresh directory there first (mkdtemp, mode 0700), so concurrent runs never
// share a name, and removes it with everything left in it when the run ends.
#pragma once

#include <string>

// Makes the directory inside the temporary directory and records it in drv.run_dir; returns
// false (after "(F) cannot create temporary directory in ...") when it cannot be made.
bool make_run_directory();

// Removes drv.run_dir and its contents, once (kept at verbosity 3 and above, where the
// removal templates are skipped); also runs at exit when a run ends elsewhere.
void remove_run_directory();
