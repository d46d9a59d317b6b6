3
Tk1,1
Tk2,1
Tk3,1
