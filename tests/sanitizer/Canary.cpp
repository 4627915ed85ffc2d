// A deliberate fault of the kind each sanitizer reports, named by the first argument. Under the
// sanitizer build the run must fail on it: the check that a real finding would not pass unnoticed.
#include <climits>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    if (std::strcmp(argv[1], "heap-use-after-free") == 0) {
        int* p = new int[4]{1, 2, 3, 4};
        delete[] p;
        return p[argc] == 3 ? 0 : 1;
    }
    if (std::strcmp(argv[1], "signed-integer-overflow") == 0) {
        volatile int big = INT_MAX;
        const int sum = big + argc;
        std::printf("%d\n", sum);
        return 0;
    }
    if (std::strcmp(argv[1], "leak") == 0) {
        // Lost at return: the leak check at exit must report it, whatever it is told to suppress.
        char* volatile lost = new char[64];
        std::snprintf(lost, 64, "%s", argv[0]);
        lost = nullptr;
        return 0;
    }
    return 2;
}
