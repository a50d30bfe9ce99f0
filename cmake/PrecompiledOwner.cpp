// The program that owns a family's precompiled header (cmake/CompileCost.cmake);
// it is built for the header alone and never run.
int main() {
    return 0;
}
