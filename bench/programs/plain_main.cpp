// The baseline program: the same main, called by the language's own entry.
namespace {
int real_main(int, char**) { return 0; }
}  // namespace

int main(int argc, char** argv) { return real_main(argc, argv); }
