#include "platform/application.h"

int main(int argc, char** argv)
{
    ApplicationTavelorn application(argc, argv);
    return 0;
}
