/*
 * Program entry: all of start-up and the event loop happen in velmora::run.
 */
#include "src/run.hpp"

int main() { velmora::run(); }
