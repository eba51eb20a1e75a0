// Entry of the console program Vorlix2MAT.
#include <iostream>

#include "converter/ResultConverter.h"

int main(int argc, char** argv) {
    const int code = vorlix::converter::ConverterMain(argc, argv, std::cout);
    std::cout.flush();
    return code;
}
