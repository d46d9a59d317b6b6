# Colour palette of the image maps: the lowest values blue, through cyan, green and yellow,
# to the highest values red.
set palette defined (0 "#0000ff", 0.25 "#00ffff", 0.5 "#00ff00", 0.75 "#ffff00", 1 "#ff0000")
set palette maxcolors 0
