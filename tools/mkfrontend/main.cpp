// mkfrontend: writes a new Jet front-end file with a Sys_Reg table; see README.md.
#include <iostream>

#include "Args.h"

int main(int argc, char** argv) {
  try {
    const tn::mkfrontend::Command cmd =
        tn::mkfrontend::ParseArgs(std::vector<std::string>(argv + 1, argv + argc));
    tn::jet::create::WriteFrontEnd(cmd.request, cmd.output);
    return 0;
  } catch (const tn::Failure& f) {
    std::cerr << f.Number() << " " << f.Description() << "\n";
    return 1;
  }
}
