// Entry point of Hollow Skyline.
#include "_MainPC/Shell.h"

int main(int argc, char** argv)
{
    return tarnel::app::run_shell(argc, argv);
}
