// velmar, the pointer server.
#include "server/VelmarMain.h"

int main(int argc, char** argv)
{
    return velmarMain(argc, argv);
}
