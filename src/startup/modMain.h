// The program's start-up sequence and its one way to end, shared by both builds' entry points.
#pragma once

namespace tn {

// Where the program starts: refuses a second instance, makes this run's backup folder, tests
// the release, finds the installed front-ends and shows the window. Throws ProgramEnd to end.
void Main();
// Ends the program at once; no window events run. A status other than 0 says it could not do
// its work.
[[noreturn]] void End(int status = 0);

}  // namespace tn
