// The program that the test programs' precompiled header is made for.
int main() {
    return 0;
}
