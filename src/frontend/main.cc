/*
 * Hands the arguments to mendorMain and returns its result as exit status.
 */
#include "frontend/mendor.h"

int main(int argc, char** argv) { return mendorMain(argc, argv); }
