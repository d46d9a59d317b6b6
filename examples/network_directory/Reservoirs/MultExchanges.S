3
Tk1,Brin_Reserv,1.0
Tk2,Orl_Reserv,1.0
Tk3,Vossdal_Pattern,1.0
