3
Tk1,0
Tk2,0
Tk3,0
