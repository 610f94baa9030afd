/*
 * Hands the program's name and the main shell's factory to run_application and returns its exit
 * code.
 */
#include "app/application.h"

int main(int /*argc*/, char** argv)
{
    return tessara::run_application(argv[0], tessara::main_shell());
}
