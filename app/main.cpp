// The program's entry. It reads no command line, no files and no settings.
#include "app/show.h"

int main() { return inviteMain(); }
