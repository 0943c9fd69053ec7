#include "cli.h"

int main(int argc, char** argv) { return quarnel::RunCli(argc, argv, stdout, stderr); }
