#include "console/ConsoleServices.h"

namespace kestro {

ConsoleServices ConsoleServices::live() {
    ConsoleServices services;
    services.reduceMotion = [] { return true; };
    return services;
}

} // namespace kestro
