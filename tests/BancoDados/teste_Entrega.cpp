// Names, packing, placement in the destination, rotation and history.
