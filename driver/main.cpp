#include "driver/show.h"

int main() { return runShow(ShowOptions{ZANTOR_WINDOWED != 0}); }
