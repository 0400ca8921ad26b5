#pragma once
#include "model/DeviceModel.h"
#include "model/MatrixImage.h"
#include "model/MatrixParameters.h"

#include <array>
#include <cstdint>

// All parameters of the unit being edited, the configuration, and the image buffers.
struct ParameterStore {
    DeviceModel model;
    MatrixParameters params;
    // The program name the settings carry (image bytes 0..11): that of the file, the program or
    // the running settings they were loaded from, "   Preset   " for new settings. Save and the
    // report keep it.
    std::array<char, 12> name{' ', ' ', ' ', 'P', 'r', 'e', 's', 'e', 't', ' ', ' ', ' '};
    MatrixImage buildImage{};   // filled by BuildMatrixImage, written to files
    MatrixImage loadImage{};    // filled from files or units, decoded by ApplyMatrixImage
    MatrixImage memoryImage{};  // used by the program memory procedures
    MatrixImage stagingImage{}; // what WriteProgram sends
    std::uint8_t currentProgram = 0;
};
