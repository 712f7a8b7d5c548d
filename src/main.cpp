/*
 * Passes the command line to Program::Entry and exits with its status.
 */
#include "driver/program.h"

int main(int argc, char** argv) { return tolvarine::Program::Entry(argc, argv); }
