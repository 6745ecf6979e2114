// mkfrontend's command line, turned into the writer's request.
#pragma once

#include <string>
#include <vector>

#include "base/Failure.h"
#include "jet/create/FrontEndWriter.h"

namespace tn::mkfrontend {

struct Command {
  jet::create::FrontEndRequest request;
  std::string output;
};

// Throws tn::Failure (number 5, "Invalid procedure call") with a message on a bad command line.
Command ParseArgs(const std::vector<std::string>& args);

// One --column argument: NAME:TYPE[:LEN[:u]][=VALUE]. Without "=" the value is Null.
void ParseColumn(const std::string& arg, jet::create::FrontEndRequest& request);

std::string Usage();

}  // namespace tn::mkfrontend
