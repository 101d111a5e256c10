// rxb2_modeltool: describe or render one of the family's effect models (see ModelToolCore.h).

#include "tools/modeltool/ModelToolCore.h"

#include <iostream>
#include <string>
#include <vector>

int main (int argc, char** argv)
{
    std::vector<std::string> args (argv + 1, argv + argc);
    return tw::modeltool::run (args, std::cout, std::cerr);
}
