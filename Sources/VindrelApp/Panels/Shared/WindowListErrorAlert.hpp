#pragma once

#include <string>

namespace vindrel {

class AlertPresenter;

// A modal warning with one "OK" button; returns when it is dismissed.
namespace WindowListErrorAlert {

void show(const std::string& message, const std::string& title, AlertPresenter& alerts);

}  // namespace WindowListErrorAlert

}  // namespace vindrel
