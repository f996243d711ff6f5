/*
 * Hands the whole command line to Program::exec and returns its exit code.
 */
#include "app/ui/start/Program.h"

int main(int argc, char *argv[])
{
    return Program::exec(argc, argv);
}
