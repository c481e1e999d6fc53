// The program whose build makes the test suites' precompiled header.
int main() { return 0; }
