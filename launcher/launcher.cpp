// The launcher program. Start-up, the main window and the boot sequence
// arrive here as the libraries under it are completed.

int main() { return 0; }
