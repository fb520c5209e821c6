#include "app/run.h"

int main(int argc, char** argv) { return plax::run_plax(argc, argv); }
