// The MOS build: fixes its system, then runs the program.
#include "core/quillax.h"
#include "system/entry.h"
#include "system/system.h"

int main(int argc, char **argv)
{
    setSystem(System::MOS);
    return startProgram(argc, argv, quillaxMain, quillaxStackSize);
}
