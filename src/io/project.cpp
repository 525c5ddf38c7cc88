// io/project.cpp: a new, empty project.
#include "io/project.hpp"

#include <utility>

namespace kx::io {

Project new_project(std::string name) {
    Project project;
    project.name = std::move(name);
    return project;
}

}  // namespace kx::io
