// Built with every object of one layer's library and only the libraries below it: that it links at all
// is the check.
int main() { return 0; }
