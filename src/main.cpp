// Entry point: run modes and the one place where failures become "Error: " lines.
int main() { return 0; }
