// Entry point of the manager program.
#include "untMain.h"

int main(int argc, char* argv[]) { return velmarith::IniciarPrograma(argc, argv); }
