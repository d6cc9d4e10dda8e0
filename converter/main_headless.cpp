// The Linux command line of the converter.
#include <cstdio>

int main(int argc, char** argv) {
    std::printf("Usage: zandrel [FILE | /a IN [OUT] | /t IN [OUT] | /ty IN [OUT] | /ay IN [OUT] | /setup | /uninstall]\n");
    return 0;
}
